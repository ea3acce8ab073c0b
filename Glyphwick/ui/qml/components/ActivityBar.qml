import QtQuick
import Glyphwick

// Work of unknown length going on: an accent segment a third of the track wide sliding to and
// fro along a hairline track. Plain rectangles and an animation, no shader, so it moves the same
// under the software renderer; it runs only while shown.
Item {
    id: bar
    // Off where the bar sits on a track of its own.
    property bool showTrack: true

    implicitWidth: 120
    implicitHeight: 5

    Rectangle {
        visible: bar.showTrack
        anchors.fill: parent
        radius: height / 2
        color: Theme.hairline
    }
    Rectangle {
        id: segment
        objectName: "activitySegment"
        width: Math.max(4, bar.width / 3)
        height: bar.height
        radius: height / 2
        color: Theme.accent
        SequentialAnimation on x {
            running: bar.visible
            loops: Animation.Infinite
            NumberAnimation {
                from: 0
                to: bar.width - segment.width
                duration: 900
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                from: bar.width - segment.width
                to: 0
                duration: 900
                easing.type: Easing.InOutQuad
            }
        }
    }
}
