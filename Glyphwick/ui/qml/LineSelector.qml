import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Glyphwick

// Shown above the cards when the lines' own best faces differ: says so, and chooses the list
// the cards show, the combined ranking ("All lines") or one line's own. A row of segments on
// the ground track, each a button the keyboard reaches (Tab, then Space), also with the arrows;
// segments that do not fit go on to the next row.
Flow {
    id: selector
    required property ContentState view
    readonly property var labels: view.model.lineLabels
    readonly property int shown: view.model.shownLine
    // "All lines", then each line's label.
    readonly property var choices: {
        const all = [qsTr("All lines")]
        for (let i = 0; i < labels.length; ++i)
            all.push(labels[i])
        return all
    }

    spacing: 10

    Text {
        objectName: "linesDifferNote"
        height: 28
        verticalAlignment: Text.AlignVCenter
        text: qsTr("The lines look set in different fonts:")
        color: Theme.secondaryText
        font.pixelSize: 11
    }
    Rectangle {
        width: Math.min(segments.naturalWidth, selector.width) + 6
        height: segments.implicitHeight + 6
        radius: 8
        color: Theme.ground
        border.color: Theme.hairline
        border.width: 1
        Flow {
            id: segments
            // All segments side by side.
            readonly property real naturalWidth: {
                let w = 0
                for (let i = 0; i < choiceButtons.count; ++i) {
                    const item = choiceButtons.itemAt(i)
                    w += (item ? item.implicitWidth : 0) + (i > 0 ? spacing : 0)
                }
                return w
            }
            x: 3
            y: 3
            width: parent.width - 6
            spacing: 2
            Repeater {
                id: choiceButtons
                model: selector.choices
                T.Button {
                    id: segment
                    required property string modelData
                    required property int index
                    readonly property int line: index - 1
                    readonly property bool selected: line === selector.shown
                    objectName: "lineChoice" + index
                    text: modelData
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    onClicked: selector.view.model.shownLine = line
                    Keys.onLeftPressed: selector.step(-1)
                    Keys.onRightPressed: selector.step(1)
                    background: Rectangle {
                        radius: 6
                        color: segment.selected ? Theme.accent : "transparent"
                        border.color: segment.visualFocus ? Theme.primaryText : "transparent"
                        border.width: 1
                    }
                    contentItem: Text {
                        text: segment.text
                        font.pixelSize: 11
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        color: segment.selected ? "white" : Theme.secondaryText
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    // The arrows move the choice (and the focus) to the next or previous list.
    function step(by) {
        const next = Math.max(-1, Math.min(labels.length - 1, shown + by))
        view.model.shownLine = next
        const item = choiceButtons.itemAt(next + 1)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
    }
}
