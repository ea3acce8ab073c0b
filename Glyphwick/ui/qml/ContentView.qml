import QtQuick
import QtQuick.Dialogs
import Glyphwick

// The main view: sidebar, divider and main column in a row, the status bar across the bottom.
Item {
    id: root
    required property ContentState view

    // The open dialog starts where the last picture came from.
    function chooseFile() {
        if (String(root.view.openFolder).length > 0)
            openDialog.currentFolder = root.view.openFolder
        openDialog.open()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.ground
    }

    // The regions are declared in the keyboard's reading order (Tab goes through the top bar,
    // then the sidebar, then the centre pane) and placed with anchors: the sidebar, a 1-wide
    // divider and the main column (top bar over centre pane) in a row, the status bar below.
    TopBar {
        id: topBar
        objectName: "topBar"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        view: root.view
        onChooseFile: root.chooseFile()
    }
    Sidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: statusBar.top
        width: 300
        view: root.view
        onChooseFile: root.chooseFile()
    }
    Rectangle {
        id: divider
        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: statusBar.top
        width: 1
        color: Theme.hairline
    }
    CenterPane {
        objectName: "centerPane"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: statusBar.top
        view: root.view
        onChooseFile: root.chooseFile()
    }
    StatusBar {
        id: statusBar
        objectName: "statusBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        view: root.view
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
        // Every kind of picture the decoders read here, then all files.
        nameFilters: root.view.pictureNameFilters
        onAccepted: root.view.openChosenFile(selectedFile)
    }
}
