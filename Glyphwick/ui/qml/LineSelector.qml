pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// Shown above the cards when the lines' own best faces differ: says so, and chooses the list
// the cards show, the combined ranking ("All lines") or one line's own. A row of segments on
// the ground track (those that do not fit go on to the next row). Like the window's other
// switches, the chosen segment is one Tab stop and the arrow keys move the choice.
Flow {
    id: selector
    required property ContentState view
    readonly property var labels: view.model.lineLabels
    readonly property int shown: view.model.shownLine
    // Tab on the chosen segment: the header takes the focus on into the cards.
    signal tabbedForward()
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
                ChoiceSegment {
                    required property string modelData
                    required property int index
                    readonly property int line: index - 1
                    // The segment's title, also for the tests.
                    readonly property string text: modelData
                    objectName: "lineChoice" + index
                    title: modelData
                    selected: line === selector.shown
                    implicitWidth: labelWidth + 16
                    implicitHeight: labelHeight + 10
                    width: implicitWidth
                    height: implicitHeight
                    onChosen: selector.view.model.shownLine = line
                    onStepped: by => selector.step(by)
                    Keys.onTabPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            selector.tabbedForward()
                    }
                }
            }
        }
    }

    // The focus on the chosen segment, as by Tab.
    function focusChoice(reason) {
        const item = choiceButtons.itemAt(shown + 1)
        if (item)
            item.forceActiveFocus(reason)
        return item !== null
    }
    // The focus to what follows the selector in the window's Tab order.
    function tabOnwards() {
        const item = choiceButtons.itemAt(shown + 1)
        const next = item ? item.nextItemInFocusChain(true) : null
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }
    // The arrows move the choice (and the focus) to the next or previous list.
    function step(by) {
        const next = Math.max(-1, Math.min(labels.length - 1, shown + by))
        // The focus first: the segment it leaves is no Tab stop once it is no longer chosen.
        const item = choiceButtons.itemAt(next + 1)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
        view.model.shownLine = next
    }
}
