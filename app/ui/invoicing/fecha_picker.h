#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;

// The date picker of the documents' forms: a calendar opened at the given
// date that allows dates from 30 days before today to 60 days after it.
// Children: "fechaCalendario", "fechaAceptar", "fechaCancelar".
class FechaPicker : public QDialog {
    Q_OBJECT
public:
    FechaPicker(const QDate& inicial, QWidget* parent);

    static QDate primera();
    static QDate ultima();
    QDate elegida() const;
    QCalendarWidget* calendario() const { return m_calendario; }

    // Opens the picker (open(), awaited); the chosen date, or none.
    static QCoro::Task<std::optional<QDate>> elegir(QWidget* parent, QDate inicial);

private:
    QCalendarWidget* m_calendario;
};
