import QtQuick
import QtQuick.Controls
import Glyphwick

// The left column: the picture section, then the options and lines once a picture is loaded,
// or the help steps before.
Rectangle {
    id: sidebar
    required property ContentState view
    signal chooseFile()

    color: Theme.panel

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical: ScrollBar {
            parent: scroll
            x: scroll.width - width - 2
            y: 2
            height: scroll.height - 4
            policy: ScrollBar.AlwaysOn
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.1)
            }
        }
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Column {
            width: scroll.availableWidth
            spacing: 22
            topPadding: 40
            bottomPadding: 16
            leftPadding: 14
            rightPadding: 14

            PictureSection {
                objectName: "pictureSection"
                width: parent.width - 28
                view: sidebar.view
                onChooseFile: sidebar.chooseFile()
            }
            OptionsPanel {
                objectName: "optionsPanel"
                visible: sidebar.view.model.hasPicture
                width: parent.width - 28
                view: sidebar.view
            }
            LinesPanel {
                objectName: "linesPanel"
                visible: sidebar.view.model.hasPicture
                width: parent.width - 28
                view: sidebar.view
            }
            HowItWorks {
                objectName: "howItWorks"
                visible: !sidebar.view.model.hasPicture
                width: parent.width - 28
            }
        }
    }
}
