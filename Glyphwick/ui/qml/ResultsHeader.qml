import QtQuick
import QtQuick.Layouts
import Glyphwick

// Above the cards: the filter field, how many fonts are listed, and what the colours mean.
Rectangle {
    id: header
    required property ContentState view
    // Tab in the filter field: the panel takes the focus on into its cards.
    signal tabbedForward()

    function focusFilter() {
        filterField.focusInput(Qt.BacktabFocusReason)
    }
    // Tab from the filter field when there is no card to go to.
    function tabOnwards() {
        filterField.tabOnwards()
    }

    implicitHeight: row.implicitHeight + 20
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
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        FilterField {
            id: filterField
            objectName: "filterField"
            onTabbedForward: header.tabbedForward()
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
}
