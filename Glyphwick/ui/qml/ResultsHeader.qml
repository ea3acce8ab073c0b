import QtQuick
import QtQuick.Layouts
import Glyphwick

// Above the cards: the filter field, how many fonts are listed, and what the colours mean.
Rectangle {
    id: header
    required property ContentState view

    implicitHeight: row.implicitHeight + 20 + (lineSelector.visible ? lineSelector.implicitHeight + 10 : 0)
    color: Theme.panel

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.hairline
    }
    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        spacing: 12
        FilterField {
            objectName: "filterField"
            Layout.maximumWidth: 260
            Layout.fillWidth: true
            view: header.view
        }
        Text {
            objectName: "resultCount"
            // Always the plural word, also for one result.
            text: qsTr("%1 results").arg(header.view.results.count)
            color: Theme.tertiaryText
            font.pixelSize: 11
        }
        Item {
            Layout.fillWidth: true
        }
        ColorLegend {
            objectName: "colorLegend"
        }
    }
    // Only when the lines' own best faces differ: the list of each line, one click away.
    LineSelector {
        id: lineSelector
        objectName: "lineSelector"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: row.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        visible: header.view.model.linesDiffer
        view: header.view
    }
}
