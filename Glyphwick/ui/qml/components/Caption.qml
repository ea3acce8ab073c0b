import QtQuick
import Glyphwick

// A section title: upper case, small, spaced letters.
Text {
    property string source
    text: source.toUpperCase()
    font.pixelSize: 10
    font.weight: Font.DemiBold
    font.letterSpacing: 1.1
    color: Theme.tertiaryText
}
