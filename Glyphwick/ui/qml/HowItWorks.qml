pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// The three steps of the help, before the first picture.
Column {
    id: help
    spacing: 12

    Caption {
        source: qsTr("How it works")
    }
    Repeater {
        model: [
            qsTr("Drop a picture of lettering: logo, poster, screenshot."),
            qsTr("Check the text read for each line. Case matters."),
            qsTr("Scan: every font on your computer is laid over the picture.")
        ]
        Row {
            id: step
            required property string modelData
            required property int index
            width: help.width
            spacing: 9
            Rectangle {
                width: 18
                height: 18
                radius: 9
                color: Theme.withOpacity(Theme.accent, 0.18)
                Text {
                    anchors.centerIn: parent
                    text: String(step.index + 1)
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.accent
                }
            }
            Text {
                width: parent.width - 18 - parent.spacing
                text: step.modelData
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondaryText
            }
        }
    }
}
