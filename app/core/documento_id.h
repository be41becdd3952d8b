#pragma once

#include <QString>

// True when the text is a RUC with a valid check digit.
bool rucValidoPe(const QString& ruc);

// The message for a customer's identity document that cannot be right
// ("" when it can): a DNI has 8 digits, a RUC its check digit. An empty
// number is no error here (the document is optional where it is asked).
QString problemaDocumento(const QString& tipo, const QString& numero);
