#pragma once

#include "data/records/company.h"
#include "data/records/sale.h"
#include "data/records/sale_return.h"
#include "data/records/user.h"
#include "data/return_repo.h"
#include "services/invoicing/cpe_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class FacturacionService;

// A return of part of a sale as the shop makes it: the return is recorded
// first (it stands whatever happens to the document), then, when the sale
// has an accepted boleta or factura, its credit note for the returned lines
// ("Devolución por ítem") goes to the invoicing service, or waits in the
// queue when the service cannot be reached.
class ReturnService {
public:
    // SUNAT catalogue 09: return by item.
    static inline const QString motivoDevolucion = QStringLiteral("07");

    enum class NoteState {
        None,     // the sale has no accepted electronic document
        Issued,   // the credit note was issued (note holds it)
        Queued,   // the service could not be reached: it goes later
        Refused,  // the service answered an error (problem holds its text)
    };

    struct Outcome {
        SaleReturn saleReturn;
        NoteState noteState{NoteState::None};
        std::optional<CpeInfo> note;
        QString problem;
    };

    // The credit note body for the returned lines of the sale whose accepted
    // document is `document`: the lines at the sale's unit prices and tax
    // types, under the sale's own tax rule, with a global discount taking
    // them down to the amount refunded.
    static nlohmann::ordered_json creditNoteBody(const Company& company, const Sale& sale, const CpeInfo& document,
                                                 const SaleReturn& saleReturn);

    // Records the return (ReturnRepo::createReturn) and issues its credit
    // note when `document` is an accepted document of the sale that no credit
    // note annulled. Failures of the return itself reach the caller; those of
    // the note are told in the outcome.
    // facturacion is the root's invoicing service (it outlives every return).
    static QCoro::Task<Outcome> returnItems(FacturacionService& facturacion, Company company, Sale sale,
                                            std::optional<CpeInfo> document,
                                            QList<ReturnLine> lines, QString reason, QString refundMethod, User user);

    // The document a return of the sale is noted against: accepted and not
    // annulled; none otherwise.
    static bool needsNote(const std::optional<CpeInfo>& document);
};
