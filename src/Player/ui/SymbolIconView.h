#pragma once

#include <QColor>
#include <QWidget>

// A symbol (SymbolImage) drawn fitted into the widget in a tint.
class SymbolIconView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolIconView(QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol; }
    void setSymbolName(const QString& name);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
};
