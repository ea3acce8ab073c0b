import QtQuick
import QtQuick.Layouts
import Glyphwick

// One ranked face: rank badge, name with its slant and width, the score in its colour, the
// overlay strip (when the face has pictures), and the three actions.
Rectangle {
    id: card
    required property ContentState view
    required property int index
    required property int rank
    required property bool best
    required property string displayName
    required property string slantWidthLabel
    required property string scoreText
    required property string scoreColor
    required property var overlays
    required property string sameShapes
    required property var members

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.panel
    border.color: best ? Theme.withOpacity(Theme.accent, 0.55) : Theme.hairline
    border.width: 1

    // A card made again for another row starts with its list of same-shaped faces closed.
    ListView.onReused: sameShapesList.expanded = false

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                objectName: "rankBadge"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 6
                color: card.best ? Theme.accent : Theme.ground
                Text {
                    objectName: "rankText"
                    anchors.centerIn: parent
                    text: card.rank
                    color: card.best ? "white" : Theme.secondaryText
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            Item {
                id: names
                // As wide as the name, narrower (the name shortened in the middle) when the
                // card has no room for it.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 40
                // Natural widths come from metrics, not from the Texts themselves: an elided
                // Text reports the width it was last laid out at, so a card made narrow once
                // (or reused from a shorter name) would stay cut.
                implicitWidth: Math.ceil(Math.max(nameMetrics.advanceWidth, labelMetrics.advanceWidth)) + 1
                implicitHeight: nameColumn.implicitHeight
                TextMetrics {
                    id: nameMetrics
                    font: nameText.font
                    text: card.displayName
                }
                TextMetrics {
                    id: labelMetrics
                    font: labelText.font
                    text: card.slantWidthLabel
                }
                Column {
                    id: nameColumn
                    width: names.width
                    spacing: 1
                    Text {
                        id: nameText
                        objectName: "cardName"
                        width: names.width
                        text: card.displayName
                        color: Theme.primaryText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: labelText
                        objectName: "cardSlantWidth"
                        width: names.width
                        text: card.slantWidthLabel
                        color: Theme.tertiaryText
                        font.pixelSize: 10
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
            Pill {
                objectName: "closestPill"
                visible: card.best
                text: qsTr("CLOSEST")
                tint: Theme.accent
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "cardScore"
                text: card.scoreText
                color: Theme[card.scoreColor]
                font.family: Theme.fixedFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
        SameShapesList {
            id: sameShapesList
            objectName: "sameShapesList"
            Layout.fillWidth: true
            visible: card.sameShapes.length > 0
            view: card.view
            row: card.index
            label: card.sameShapes
            members: card.members
        }
        OverlayStrip {
            objectName: "overlayStrip"
            Layout.fillWidth: true
            visible: card.overlays.length > 0
            pictures: card.overlays
            onTapped: card.view.zoom(card.index)
        }
        Row {
            spacing: 6
            QuietButtonStyle {
                objectName: "copyNameButton"
                small: true
                iconName: "doc-on-doc"
                text: qsTr("Copy the name")
                onClicked: card.view.results.copyFontName(card.index)
            }
            QuietButtonStyle {
                objectName: "showFileButton"
                small: true
                iconName: "folder"
                text: qsTr("Show the file")
                onClicked: card.view.results.revealFontFile(card.index)
            }
            QuietButtonStyle {
                objectName: "openFontButton"
                small: true
                iconName: "textformat"
                text: qsTr("Open the font")
                onClicked: card.view.results.openFontFile(card.index)
            }
        }
    }
}
