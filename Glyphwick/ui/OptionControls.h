#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Glyphwick {
class ScanModel;
}

namespace Glyphwick::Ui {

// The threshold's value label: two decimals with a point whatever the locale ("0.40").
QString thresholdText(double bias);
// The bevel's value label: the whole radius and " px" ("6 px").
QString bevelText(qint64 radius);
// The bevel slider's floating-point value cut to a whole radius (toward zero); 0 for NaN.
qint64 bevelRadius(double sliderValue);

// The options block's controls over the model: the polarity choice extracts at once when it
// changes; the sliders write the model on every move and extract once, when the user lets go
// (finishEditing), so that a drag does not binarise the picture at every step.
class OptionControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's ScanModel (its class is no QML type: passed as a QObject).
    Q_PROPERTY(QObject* model READ modelObject WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool lightOnDark READ lightOnDark NOTIFY optionsChanged)
    Q_PROPERTY(double thresholdBias READ thresholdBias NOTIFY optionsChanged)
    Q_PROPERTY(int recover READ recover NOTIFY optionsChanged)
    Q_PROPERTY(QString thresholdText READ thresholdLabel NOTIFY optionsChanged)
    Q_PROPERTY(QString bevelText READ bevelLabel NOTIFY optionsChanged)

public:
    explicit OptionControls(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModel(QObject* model);
    bool lightOnDark() const;
    double thresholdBias() const;
    int recover() const;
    QString thresholdLabel() const;
    QString bevelLabel() const;

    // A polarity segment was chosen: stored and extracted (texts kept by position) when it
    // differs from the current one; choosing the current one changes nothing.
    Q_INVOKABLE void choosePolarity(bool lightOnDark);
    // A slider moved: the model's option follows, without extracting.
    Q_INVOKABLE void moveThreshold(double bias);
    Q_INVOKABLE void moveBevel(double sliderValue);
    // A slider was let go: one extraction with the options as they are, texts kept by position.
    Q_INVOKABLE void finishEditing();

Q_SIGNALS:
    void modelChanged();
    void optionsChanged();

private:
    QPointer<ScanModel> model_;
    QMetaObject::Connection connection_;
};

} // namespace Glyphwick::Ui
