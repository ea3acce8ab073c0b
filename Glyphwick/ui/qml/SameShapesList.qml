pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Glyphwick
import QuorKit

// Under a card's name when other faces draw the same shapes: "Same shapes: A, B" as a button
// that opens the list of those faces, each with its own three actions.
ColumnLayout {
    id: list
    required property ContentState view
    required property int row
    required property string label
    required property var members
    property bool expanded: false
    // Tab and Shift+Tab on one of the list's controls, passed on to the card (see ResultCard).
    signal tabbed(Item from, bool forward)

    spacing: 6

    T.Button {
        id: toggle
        objectName: "sameShapesToggle"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: list.label
        onClicked: list.expanded = !list.expanded
        focusPolicy: Qt.StrongFocus
        Keys.onTabPressed: event => list.tabbed(toggle, !(event.modifiers & Qt.ShiftModifier))
        Keys.onBacktabPressed: list.tabbed(toggle, false)
        Accessible.name: text
        Accessible.description: list.expanded ? qsTr("Hide the faces with the same shapes")
                                              : qsTr("Show the faces with the same shapes")
        padding: 2
        implicitWidth: implicitContentWidth + 2 * padding
        implicitHeight: implicitContentHeight + 2 * padding
        background: Item {
            FocusMark {
                shown: toggle.visualFocus
                controlRadius: 4
            }
        }
        // Made at once, not deferred, as its parts have ids: deferring would only spare a content
        // item that a later override replaced, and nothing overrides this one.
        contentItem: Item { // qmllint disable deferred-property-id
            // As wide as the chevron and the whole label; narrower (the label elided) when the
            // card has no room for it. The natural width comes from metrics, not from the Text.
            implicitWidth: chevron.width + 5 + Math.ceil(labelMetrics.advanceWidth) + 1
            implicitHeight: Math.max(chevron.height, labelText.implicitHeight)
            TextMetrics {
                id: labelMetrics
                font: labelText.font
                text: toggle.text
            }
            Icon {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                name: list.expanded ? "chevron-down" : "chevron-right"
                size: 9
                color: Theme.secondaryText
            }
            Text {
                id: labelText
                objectName: "sameShapesLabel"
                anchors.left: chevron.right
                anchors.leftMargin: 5
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: toggle.text
                color: toggle.hovered ? Theme.primaryText : Theme.secondaryText
                font.pixelSize: 11
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
    Repeater {
        model: list.expanded ? list.members : []
        RowLayout {
            id: member
            required property string modelData
            required property int index
            objectName: "sameShapesMember" + index
            Layout.fillWidth: true
            Layout.leftMargin: 14
            spacing: 6
            Text {
                objectName: "memberName"
                Layout.fillWidth: true
                text: member.modelData
                color: Theme.primaryText
                font.pixelSize: 12
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
            }
            QuietButtonStyle {
                id: memberCopyButton
                objectName: "memberCopyButton"
                Keys.onTabPressed: event => list.tabbed(memberCopyButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: list.tabbed(memberCopyButton, false)
                small: true
                iconName: "doc-on-doc"
                text: qsTr("Copy the name")
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTr("Copy the name of %1").arg(member.modelData)
                onClicked: list.view.results.copyMemberName(list.row, member.index)
            }
            QuietButtonStyle {
                id: memberShowFileButton
                objectName: "memberShowFileButton"
                Keys.onTabPressed: event => list.tabbed(memberShowFileButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: list.tabbed(memberShowFileButton, false)
                small: true
                iconName: "folder"
                text: qsTr("Show the file")
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTr("Show the file of %1").arg(member.modelData)
                onClicked: list.view.results.revealMemberFile(list.row, member.index)
            }
            QuietButtonStyle {
                id: memberOpenFontButton
                objectName: "memberOpenFontButton"
                Keys.onTabPressed: event => list.tabbed(memberOpenFontButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: list.tabbed(memberOpenFontButton, false)
                small: true
                iconName: "textformat"
                text: qsTr("Open the font")
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTr("Open the font %1").arg(member.modelData)
                onClicked: list.view.results.openMemberFile(list.row, member.index)
            }
        }
    }
}
