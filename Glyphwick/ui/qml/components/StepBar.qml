import QtQuick
import Glyphwick

// The three steps (drop, check the text, scan): those before `step` done, `step` current, the
// rest to come; a connector is lit once the step before it is done.
Row {
    id: bar
    property int step: 1
    readonly property var titles: [qsTr("Drop"), qsTr("Check the text"), qsTr("Scan")]

    spacing: 6

    Repeater {
        model: 3
        Row {
            id: item
            required property int index
            readonly property int number: index + 1
            readonly property bool done: number < bar.step
            readonly property bool current: number === bar.step
            spacing: 6

            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    objectName: "disc" + item.number
                    readonly property string phase: item.done ? "done" : item.current ? "current" : "future"
                    width: 20
                    height: 20
                    radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: item.done ? Theme.accent : item.current ? Theme.withOpacity(Theme.accent, 0.22) : Theme.raised
                    Icon {
                        visible: item.done
                        anchors.centerIn: parent
                        name: "checkmark"
                        size: 10
                        color: "white"
                    }
                    Text {
                        visible: !item.done
                        anchors.centerIn: parent
                        text: Number(item.number).toLocaleString(Qt.locale(), "f", 0)
                        color: item.current ? Theme.accent : Theme.tertiaryText
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
                Text {
                    objectName: "title" + item.number
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.titles[item.index]
                    font.pixelSize: 12
                    font.weight: item.current ? Font.DemiBold : Font.Normal
                    color: item.current ? Theme.primaryText : item.done ? Theme.secondaryText : Theme.tertiaryText
                }
            }
            Rectangle {
                objectName: "connector" + item.number
                visible: item.number < 3
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 2
                radius: 1
                color: item.done ? Theme.withOpacity(Theme.accent, 0.6) : Theme.hairline
            }
        }
    }
}
