import QtQuick
import QtQuick.Controls
import Glyphwick

// The extraction options: polarity, threshold and bevel. A change of polarity extracts the lines
// again at once; the sliders write the model as they move and extract when let go.
Column {
    id: panel
    required property ContentState view
    spacing: 10
    // Both labels share one width, so that the sliders line up: 52, or the longer label's own
    // width where the font draws it wider.
    readonly property real labelWidth: Math.max(52, Math.ceil(thresholdRow.labelImplicitWidth),
                                                Math.ceil(bevelRow.labelImplicitWidth))

    OptionControls {
        id: options
        model: panel.view.model
    }

    Caption {
        source: qsTr("Silhouette")
    }
    Segmented {
        objectName: "polarity"
        width: panel.width
        options: [
            { value: true, title: qsTr("Light on dark") },
            { value: false, title: qsTr("Dark on light") }
        ]
        selection: options.lightOnDark
        onPicked: value => options.choosePolarity(value)
    }
    SliderRow {
        id: thresholdRow
        objectName: "thresholdRow"
        labelWidth: panel.labelWidth
        width: panel.width
        title: qsTr("Threshold")
        from: 0
        to: 0.85
        // Continuous under the mouse; the arrow keys move it by a hundredth.
        stepSize: 0.01
        value: options.thresholdBias
        valueText: options.thresholdText
        onMoved: value => options.moveThreshold(value)
        onReleased: options.finishEditing()
    }
    SliderRow {
        id: bevelRow
        objectName: "bevelRow"
        labelWidth: panel.labelWidth
        width: panel.width
        title: qsTr("Bevel")
        tip: qsTr("Recovers the bevelled or softened edge around the letters")
        from: 0
        to: 14
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: options.recover
        valueText: options.bevelText
        onMoved: value => options.moveBevel(value)
        onReleased: options.finishEditing()
    }
}
