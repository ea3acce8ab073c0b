import QtQuick
import QtQuick.Controls
import Glyphwick

// The detected lines: a header with their number, the case hint, then one row per line with
// its silhouette and text.
Column {
    id: panel
    required property ContentState view
    spacing: 8

    Caption {
        objectName: "linesHeader"
        source: qsTr("Detected lines (%1)").arg(panel.view.model.lineCount)
    }
    Text {
        width: panel.width
        text: qsTr("Case matters: fix the text if it does not match the picture exactly.")
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Theme.tertiaryText
    }
    Text {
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
            width: panel.width
            height: rowColumn.implicitHeight + 18
            radius: 10
            color: Theme.withOpacity(Theme.raised, lineEnabled ? 1 : 0.45)
            Column {
                id: rowColumn
                anchors.fill: parent
                anchors.margins: 9
                spacing: 6
                Image {
                    width: parent.width
                    height: 22
                    visible: lineRow.thumbnail.toString().length > 0
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    smooth: true
                    source: lineRow.thumbnail
                }
                TextField {
                    objectName: "lineText" + lineRow.index
                    width: parent.width
                    text: lineRow.text
                    placeholderText: qsTr("text of the line")
                    font.family: Theme.fixedFamily
                    font.pixelSize: 12
                    color: lineRow.lineEnabled ? Theme.primaryText : Theme.tertiaryText
                    placeholderTextColor: Theme.tertiaryText
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 6
                    bottomPadding: 6
                    background: Rectangle {
                        radius: 6
                        color: Theme.ground
                        border.color: Theme.hairline
                        border.width: 1
                    }
                    onTextEdited: panel.view.lines.setText(lineRow.index, text)
                }
            }
        }
    }
}
