import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Glyphwick

// The main view: sidebar, divider and main column in a row, the status bar across the bottom.
Item {
    id: root
    required property ContentState view

    function chooseFile() {
        openDialog.open()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.ground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Sidebar {
                objectName: "sidebar"
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                view: root.view
                onChooseFile: root.chooseFile()
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.hairline
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 620
                spacing: 0

                TopBar {
                    objectName: "topBar"
                    Layout.fillWidth: true
                    view: root.view
                    onChooseFile: root.chooseFile()
                }
                CenterPane {
                    objectName: "centerPane"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    view: root.view
                    onChooseFile: root.chooseFile()
                }
            }
        }
        StatusBar {
            objectName: "statusBar"
            Layout.fillWidth: true
            view: root.view
        }
    }

    OverlaySheet {
        objectName: "overlaySheet"
        view: root.view
    }

    FontFoldersDialog {
        objectName: "fontFoldersDialog"
        view: root.view
    }

    FileDialog {
        id: openDialog
        objectName: "openDialog"
        title: qsTr("Open a picture")
        nameFilters: [qsTr("Pictures (*.png *.jpg *.jpeg *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff *.pdf)"),
            qsTr("All files (*)")]
        onAccepted: root.view.model.loadFile(selectedFile)
    }
}
