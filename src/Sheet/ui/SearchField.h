#pragma once
// The sheet's search capsule: a magnifying glass, the prompt while empty, the text, and a clear
// button while there is text. Escape empties it; a click anywhere on the capsule focuses it.
#include <QWidget>

class QLineEdit;
class QToolButton;

class SearchField final : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setPrompt(const QString& prompt);
    QString prompt() const { return prompt_; }
    void focusField();
    bool clearShown() const;
    QLineEdit* edit() const { return edit_; }

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QLineEdit* edit_;
    QToolButton* clear_;
    QString prompt_;
};
