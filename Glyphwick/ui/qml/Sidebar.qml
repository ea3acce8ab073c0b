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
            // Drawn only when there is something to scroll.
            policy: scroll.contentHeight > scroll.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.1)
            }
        }
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Column {
            id: content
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

    // The control the keyboard focuses is scrolled into view, with a little room around it.
    function reveal(item) {
        const flick = scroll.contentItem
        let inside = item
        while (inside && inside !== content)
            inside = inside.parent
        if (!inside || !(flick instanceof Flickable))
            return
        const top = item.mapToItem(content, 0, 0).y - 12
        const bottom = top + item.height + 24
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(bottom - flick.height, Math.max(0, flick.contentHeight - flick.height))
    }
    Connections {
        target: sidebar.Window.window
        function onActiveFocusItemChanged() {
            const item = sidebar.Window.activeFocusItem
            if (item)
                sidebar.reveal(item)
        }
    }
}
