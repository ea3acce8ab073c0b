import QtQuick
import QtQuick.Controls
import Glyphwick

// The extraction options: polarity, threshold and bevel. A change of polarity extracts the lines
// again at once; the sliders write the model as they move and extract when let go.
Column {
    id: panel
    required property ContentState view
    spacing: 10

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
        objectName: "thresholdRow"
        width: panel.width
        title: qsTr("Threshold")
        from: 0
        to: 0.85
        value: options.thresholdBias
        valueText: options.thresholdText
        onMoved: value => options.moveThreshold(value)
        onReleased: options.finishEditing()
    }
    SliderRow {
        objectName: "bevelRow"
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
