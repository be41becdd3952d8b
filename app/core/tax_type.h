#pragma once

#include <QString>

// How a product's sale is taxed (SUNAT's catalogue 07): "gravado" pays the
// company's rate, "exonerado" and "inafecto" pay nothing and are shown as
// bases of their own.
enum class TaxType { Gravado, Exonerado, Inafecto };

namespace TaxTypes {

// The type a stored value stands for. An empty value (or one this program
// does not know) follows the company's rate: gravado, or exonerado when the
// rate is 0.
TaxType resolve(const QString& stored, double companyRatePercent);
// The stored value: "gravado", "exonerado", "inafecto".
QString storedName(TaxType type);
// True for "", "gravado", "exonerado" and "inafecto".
bool isKnown(const QString& stored);
// The code of catalogue 07: "10", "20", "30".
QString afectacion(TaxType type);
// The label of the base: "Op. gravada", "Op. exonerada", "Op. inafecta".
QString baseLabel(TaxType type);
// The rate as stored, without trailing zeros: "18", "10.5", "0".
QString rateText(double ratePercent);
// The tax name and rate: "IGV 18%", "IGV 10.5%".
QString rateLabel(const QString& taxName, double ratePercent);

} // namespace TaxTypes
