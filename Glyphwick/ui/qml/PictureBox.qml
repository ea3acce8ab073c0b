import QtQuick
import Glyphwick

// The picture shown (or its silhouette), or an empty drop zone that opens the file chooser.
// Its border turns accent while a drag is over the window; dashed while empty.
Item {
    id: box
    required property ContentState view
    readonly property bool hasPicture: view.model.hasPicture
    readonly property color borderColor: view.dropTargeted ? Theme.accent : Theme.hairline
    signal chooseFile()

    height: 150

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
        sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
        source: box.view.displayedPictureUrl
    }
    Column {
        visible: !box.hasPicture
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
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (!box.hasPicture)
                box.chooseFile()
        }
    }
}
