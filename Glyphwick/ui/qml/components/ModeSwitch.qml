import QtQuick
import Glyphwick

// Picture or silhouette: two labels at their natural width. A click emits `picked` with the
// mode; the owner updates `mode`.
Rectangle {
    id: control
    property int mode: ContentState.Picture
    signal picked(int mode)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    radius: 7
    color: Theme.ground
    border.color: Theme.hairline
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: [
                { mode: ContentState.Picture, title: qsTr("Picture"), name: "picture" },
                { mode: ContentState.Silhouette, title: qsTr("Silhouette"), name: "silhouette" }
            ]
            Rectangle {
                id: choice
                required property var modelData
                readonly property bool selected: modelData.mode === control.mode
                objectName: modelData.name + "Mode"
                implicitWidth: label.implicitWidth + 16
                implicitHeight: label.implicitHeight + 6
                width: implicitWidth
                height: implicitHeight
                radius: 5
                color: selected ? Theme.accent : "transparent"
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: choice.modelData.title
                    font.pixelSize: 10
                    font.weight: choice.selected ? Font.DemiBold : Font.Normal
                    color: choice.selected ? "white" : Theme.secondaryText
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: control.picked(choice.modelData.mode)
                }
            }
        }
    }
}
