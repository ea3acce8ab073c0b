import QtQuick
import QtQuick.Layouts
import Glyphwick

// The sidebar's picture: its title, the picture/silhouette switch once there is a picture, and
// the picture box.
Column {
    id: section
    required property ContentState view
    signal chooseFile()

    spacing: 8

    RowLayout {
        width: parent.width
        height: Math.max(title.implicitHeight, modeSwitch.implicitHeight)
        Caption {
            id: title
            source: qsTr("Picture")
        }
        Item {
            Layout.fillWidth: true
        }
        ModeSwitch {
            id: modeSwitch
            objectName: "modeSwitch"
            visible: section.view.model.hasPicture
            mode: section.view.preview
            onPicked: chosen => section.view.preview = chosen
        }
    }
    PictureBox {
        objectName: "pictureBox"
        width: parent.width
        view: section.view
        onChooseFile: section.chooseFile()
    }
}
