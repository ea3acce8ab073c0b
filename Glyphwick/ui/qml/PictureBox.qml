import QtQuick
import Glyphwick
import QuorKit

// The picture shown (or its silhouette), or an empty drop zone that opens the file chooser.
// Its border turns accent while a drag is over the window; dashed while empty.
Item {
    id: box
    required property ContentState view
    readonly property bool hasPicture: view.model.hasPicture
    readonly property color borderColor: view.dropTargeted ? Theme.accent : Theme.hairline
    signal chooseFile()

    height: 150
    // While empty it is a button: Tab reaches it, Space, Return and Enter open the chooser.
    activeFocusOnTab: !hasPicture
    Accessible.role: hasPicture ? Accessible.Graphic : Accessible.Button
    Accessible.name: hasPicture ? qsTr("Picture") : qsTr("Drop a picture here")
    Accessible.description: hasPicture ? "" : qsTr("Open a picture (Ctrl+O)")
    Accessible.onPressAction: box.open()
    Keys.onSpacePressed: box.open()
    Keys.onReturnPressed: box.open()
    Keys.onEnterPressed: box.open()

    function open() {
        if (!hasPicture)
            chooseFile()
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.ground
    }
    DashedRoundRect {
        objectName: "pictureBoxBorder"
        anchors.fill: parent
        radius: 10
        strokeWidth: 1.2
        strokeColor: box.borderColor
        dash: box.hasPicture ? 0 : 6
        gap: 5
    }
    Image {
        objectName: "pictureBoxImage"
        visible: box.hasPicture
        anchors.fill: parent
        anchors.margins: 8
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        source: box.view.displayedPictureUrl
    }
    // The empty box's invitation; while a picture is read, the activity alone.
    Column {
        objectName: "pictureBoxEmpty"
        visible: !box.hasPicture && !box.view.busy
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "photo-on-rectangle-angled"
            size: 22
            color: Theme.tertiaryText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Drop a picture here")
            font.pixelSize: 11
            color: Theme.secondaryText
        }
    }
    // While the picture is read (or its lines found again) in the background: the box dims and
    // an activity moves in it.
    Rectangle {
        objectName: "pictureBoxBusy"
        visible: box.view.busy
        anchors.fill: parent
        radius: 10
        color: Theme.withOpacity(Theme.ground, 0.7)
        ActivityBar {
            anchors.centerIn: parent
            width: 96
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.open()
    }
    FocusMark {
        shown: box.activeFocus
        controlRadius: 10
    }
}
