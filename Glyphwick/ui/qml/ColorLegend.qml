pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// What the overlay pictures' colours mean: picture only, font only, both.
Row {
    id: legend
    spacing: 12

    Repeater {
        model: [
            { swatch: Theme.coral, word: qsTr("picture") },
            { swatch: Theme.accent, word: qsTr("font") },
            { swatch: "white", word: qsTr("both") }
        ]
        Row {
            id: entry
            required property var modelData
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                radius: 2
                color: entry.modelData.swatch
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.word
                color: Theme.secondaryText
                font.pixelSize: 10
            }
        }
    }
}
