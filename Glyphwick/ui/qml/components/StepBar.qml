pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// The three steps (drop, check the text, scan): those before `step` done, `step` current, the
// rest to come; a connector is lit once the step before it is done. Where room is short the
// titles give way: `titlesShown` is 2 for every title, 1 for the current step's only, 0 for none;
// the widths each choice takes are known beforehand, so a container can choose without trying.
Row {
    id: bar
    property int step: 1
    property int titlesShown: 2
    readonly property var titles: [qsTr("Drop"), qsTr("Check the text"), qsTr("Scan")]

    // Discs, connectors and the gaps between the three steps; a shown title adds itself and a gap.
    readonly property real bareWidth: 3 * 20 + 2 * (6 + 22) + 2 * spacing
    readonly property real fullWidth: bareWidth + titleWidth(0) + titleWidth(1) + titleWidth(2) + 3 * 6
    readonly property real currentOnlyWidth: bareWidth + (step >= 1 && step <= 3 ? titleWidth(step - 1) + 6 : 0)

    function titleWidth(index) {
        return [titleMetrics0.advanceWidth, titleMetrics1.advanceWidth, titleMetrics2.advanceWidth][index]
    }

    spacing: 6

    // Measured in the current step's (heavier) weight, so that a choice made on them always fits.
    TextMetrics {
        id: titleMetrics0
        font.pixelSize: 12
        font.weight: Font.DemiBold
        text: bar.titles[0]
    }
    TextMetrics {
        id: titleMetrics1
        font.pixelSize: 12
        font.weight: Font.DemiBold
        text: bar.titles[1]
    }
    TextMetrics {
        id: titleMetrics2
        font.pixelSize: 12
        font.weight: Font.DemiBold
        text: bar.titles[2]
    }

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
                    visible: bar.titlesShown === 2 || (bar.titlesShown === 1 && item.current)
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
