pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// A soft halo around a rounded shape, drawn as rings of falling opacity (no shader, so it
// looks the same under the software renderer). Place it behind the shape, filling it.
Item {
    id: glow
    property color color: Theme.accent
    property real spread: 18   // how far the halo reaches
    property real cornerRadius: 0
    property real strength: 0.35

    readonly property int rings: Math.max(3, Math.ceil(spread / 2))

    Repeater {
        model: glow.rings
        Rectangle {
            required property int index
            readonly property real grow: glow.spread * (index + 1) / glow.rings
            x: -grow
            y: -grow
            width: glow.width + 2 * grow
            height: glow.height + 2 * grow
            radius: glow.cornerRadius + grow
            // Each ring adds a little; their sum falls off from the edge outwards.
            color: Theme.withOpacity(glow.color, glow.strength * 2.2 / glow.rings * (1 - index / glow.rings))
        }
    }
}
