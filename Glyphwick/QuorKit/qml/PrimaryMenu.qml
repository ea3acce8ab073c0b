import QtQuick
import QtQuick.Controls.Basic
import QuorKit

// The primary-menu button: the application's commands (About, updates, Quit) in a dark menu,
// their shortcuts active while the window has focus, and the About panel they open.
Item {
    id: root
    objectName: "primaryMenu"
    implicitWidth: 28
    implicitHeight: 28

    readonly property alias menu: menu
    readonly property alias aboutDialog: about

    AbstractButton {
        id: button
        objectName: "primaryMenuButton"
        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: qsTr("Menu")
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        Keys.onDownPressed: button.clicked()
        onClicked: menu.visible ? menu.close() : menu.popup(button, 0, button.height + 4)

        background: Rectangle {
            radius: 6
            color: button.down || menu.visible ? KitPalette.raised
                 : button.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        }
        FocusMark {
            shown: button.visualFocus
            controlRadius: 6
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: 3
                    Rectangle {
                        width: 14
                        height: 2
                        radius: 1
                        color: KitPalette.secondaryText
                    }
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "primaryMenuList"
        topPadding: 4
        bottomPadding: 4

        background: Rectangle {
            implicitWidth: 220
            color: KitPalette.raised
            radius: 8
            border.color: KitPalette.hairline
        }
        delegate: MenuItem {}
    }

    Instantiator {
        model: MenuCommands
        delegate: MenuItem {
            id: item
            required property string commandId
            required property string label
            required property string shortcut
            objectName: "menuCommand_" + commandId
            text: label
            implicitHeight: 26
            onTriggered: MenuCommands.trigger(commandId)

            contentItem: Item {
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.text
                    color: KitPalette.primaryText
                    font.pixelSize: 13
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.shortcut
                    color: KitPalette.tertiaryText
                    font.pixelSize: 12
                }
            }
            background: Rectangle {
                color: item.highlighted ? KitPalette.accent : "transparent"
                opacity: 0.85
                radius: 4
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }

    // Shortcuts work whether or not the menu has been opened.
    Instantiator {
        model: MenuCommands
        delegate: Shortcut {
            required property string commandId
            required property string shortcut
            sequence: shortcut
            enabled: shortcut !== ""
            onActivated: MenuCommands.trigger(commandId)
        }
    }

    AboutDialog {
        id: about
    }

    Connections {
        target: AppShell
        function onAboutPanelRequested() {
            about.open();
        }
    }
}
