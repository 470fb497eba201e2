#pragma once

#include <QLineEdit>

namespace quillory {

// An editable single-line text field; the style paints its whole field, frame and base.
class TextField : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextField)

public:
    explicit TextField(QWidget* parent = nullptr);
    explicit TextField(const QString& text, QWidget* parent = nullptr);
};

} // namespace quillory
