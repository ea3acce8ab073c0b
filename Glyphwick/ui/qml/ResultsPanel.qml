import QtQuick
import QtQuick.Controls
import Glyphwick

// The ranked faces, best first.
Item {
    id: panel
    required property ContentState view

    ListView {
        id: list
        objectName: "resultList"
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        clip: true
        model: panel.view.results
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }
        delegate: Rectangle {
            required property int rank
            required property bool best
            required property string displayName
            required property string slantWidthLabel
            required property real score
            width: list.width - 14
            height: 56
            radius: 12
            color: Theme.panel
            border.color: best ? Theme.withOpacity(Theme.accent, 0.55) : Theme.hairline
            border.width: 1
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 10
                Rectangle {
                    width: 24
                    height: 24
                    radius: 6
                    anchors.verticalCenter: parent.verticalCenter
                    color: best ? Theme.accent : Theme.ground
                    Text {
                        anchors.centerIn: parent
                        text: rank
                        color: best ? "white" : Theme.secondaryText
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Text {
                        text: displayName
                        color: Theme.primaryText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: slantWidthLabel
                        color: Theme.tertiaryText
                        font.pixelSize: 10
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                text: (score * 100).toFixed(1) + " %"
                color: Theme.primaryText
                font.family: Theme.fixedFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
    }
}
