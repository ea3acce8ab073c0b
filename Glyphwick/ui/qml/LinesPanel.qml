pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Glyphwick
import QuorKit

// The detected lines: a header with their number and "Read again", the case hint, then one row
// per line (keyed by the line's id) with its check box, its silhouette and its text.
Column {
    id: panel
    required property ContentState view
    spacing: 8

    Item {
        width: panel.width
        height: Math.max(header.implicitHeight, readAgain.implicitHeight)
        Caption {
            id: header
            objectName: "linesHeader"
            anchors.left: parent.left
            anchors.right: readAgain.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            source: qsTr("Detected lines (%1)").arg(panel.view.model.lineCount)
        }
        T.Button {
            id: readAgain
            objectName: "readAgainButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: readAgain.clicked()
            Keys.onEnterPressed: readAgain.clicked()
            Accessible.name: text
            Accessible.description: tip
            text: qsTr("Read again")
            font.pixelSize: 11
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            contentItem: Text {
                text: readAgain.text
                font: readAgain.font
                color: Theme.withOpacity(Theme.accent, readAgain.down ? 0.7 : 1)
            }
            property string tip: qsTr("Read the text of the picture again (OCR)")
            ToolTip.text: tip
            ToolTip.visible: hovered
            ToolTip.delay: 600
            onClicked: panel.view.model.extractLines(true)
            FocusMark {
                shown: readAgain.visualFocus
                controlRadius: 3
            }
        }
    }
    Text {
        objectName: "linesHint"
        width: panel.width
        text: qsTr("Case matters: fix the text if it does not match the picture exactly.")
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Theme.tertiaryText
    }
    Text {
        objectName: "noLineText"
        visible: panel.view.model.lineCount === 0
        width: panel.width
        text: qsTr("No line. Change the polarity or the threshold.")
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Theme.coral
    }
    Repeater {
        objectName: "lineRows"
        model: panel.view.lines
        Rectangle {
            id: lineRow
            required property int index
            required property string text
            required property bool lineEnabled
            required property url thumbnail
            required property string straightened
            objectName: "lineRow" + index
            width: panel.width
            height: rowColumn.implicitHeight + 18
            radius: 10
            color: Theme.withOpacity(Theme.raised, lineEnabled ? 1 : 0.45)
            Column {
                id: rowColumn
                anchors.fill: parent
                anchors.margins: 9
                spacing: 6
                Row {
                    width: parent.width
                    height: 22
                    spacing: 8
                    T.CheckBox {
                        id: check
                        objectName: "lineCheck" + lineRow.index
                        anchors.verticalCenter: parent.verticalCenter
                        checked: lineRow.lineEnabled
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Compare line %1").arg(lineRow.index + 1)
                        Accessible.description: tip
                        Keys.onReturnPressed: check.toggleByKey()
                        Keys.onEnterPressed: check.toggleByKey()
                        function toggleByKey() {
                            check.toggle()
                            check.toggled()
                        }
                        padding: 0
                        implicitWidth: 16
                        implicitHeight: 16
                        indicator: Rectangle {
                            width: 16
                            height: 16
                            radius: 4
                            color: check.checked ? Theme.accent : Theme.ground
                            border.color: check.checked ? Theme.accent : Theme.secondaryText
                            border.width: 1
                            Icon {
                                anchors.centerIn: parent
                                visible: check.checked
                                name: "checkmark"
                                size: 11
                                color: "white"
                            }
                            FocusMark {
                                shown: check.visualFocus
                                controlRadius: 4
                            }
                        }
                        property string tip: qsTr("Compare this line")
                        ToolTip.text: tip
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        onToggled: panel.view.lines.setEnabled(lineRow.index, checked)
                    }
                    Image {
                        objectName: "lineThumbnail" + lineRow.index
                        width: parent.width - check.width - parent.spacing
                               - (straightenedLabel.visible ? straightenedLabel.width + parent.spacing : 0)
                        height: 22
                        visible: String(lineRow.thumbnail).length > 0
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                        smooth: true
                        sourceSize.height: 44
                        source: lineRow.thumbnail
                    }
                    // A straightened line says by how much: the thumbnail shows it level.
                    Text {
                        id: straightenedLabel
                        objectName: "lineStraightened" + lineRow.index
                        anchors.verticalCenter: parent.verticalCenter
                        visible: lineRow.straightened.length > 0
                        text: lineRow.straightened
                        font.pixelSize: 10
                        color: Theme.tertiaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                TextField {
                    id: lineText
                    objectName: "lineText" + lineRow.index
                    width: parent.width
                    text: lineRow.text
                    placeholderText: qsTr("text of the line")
                    Accessible.name: qsTr("Text of line %1").arg(lineRow.index + 1)
                    font.family: Theme.fixedFamily
                    font.pixelSize: 12
                    color: lineRow.lineEnabled ? Theme.primaryText : Theme.tertiaryText
                    placeholderTextColor: Theme.tertiaryText
                    selectionColor: Theme.withOpacity(Theme.accent, 0.5)
                    selectedTextColor: "white"
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 6
                    bottomPadding: 6
                    background: Rectangle {
                        radius: 6
                        color: Theme.ground
                        border.color: Theme.hairline
                        border.width: 1
                        FocusMark {
                            shown: lineText.activeFocus
                            controlRadius: 6
                        }
                    }
                    onTextEdited: panel.view.lines.setText(lineRow.index, text)
                }
            }
        }
    }
}
