import QtQuick
import QtQuick.Layouts
import Glyphwick

// Above the cards: the filter field, how many fonts are listed, and what the colours mean.
Rectangle {
    id: header
    required property ContentState view
    // Tab on the header's last control: the panel takes the focus on into its cards.
    signal tabbedForward()

    // Shift+Tab from the first card: the header's last control.
    function focusLast() {
        if (!lineSelector.visible || !lineSelector.focusChoice(Qt.BacktabFocusReason))
            filterField.focusInput(Qt.BacktabFocusReason)
    }
    // Tab from the header's last control when there is no card to go to.
    function tabOnwards() {
        if (lineSelector.visible)
            lineSelector.tabOnwards()
        else
            filterField.tabOnwards()
    }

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
            id: filterField
            objectName: "filterField"
            onTabbedForward: {
                if (!lineSelector.visible || !lineSelector.focusChoice(Qt.TabFocusReason))
                    header.tabbedForward()
            }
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
        onTabbedForward: header.tabbedForward()
    }
}
