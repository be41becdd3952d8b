#pragma once

#include "data/product_repo.h"
#include "data/records/product.h"
#include "platform/printing.h"
#include "services/labels/label_size.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

// One cell of a bulk sheet: the product and the code printed for it.
struct BulkLabel {
    Product product;
    QString code;
};

// The grid of a bulk sheet for a number of labels per sheet.
struct BulkGrid {
    int perSheet;
    int rows;
    double cellWidthMm;
    double cellHeightMm;
    double scale;
    double barcodeHeightMm;
    double priceFontPt;
};

// Options of the bulk labels dialog.
struct BulkOptions {
    bool showName = true;
    bool showPrice = true;
    int perSheet = 14;
    double nameFontPt = 14;
    QString currencySymbol = QStringLiteral("S/");
};

// What a bulk print sent to the printer.
struct BulkResult {
    int labels = 0;
    int sheets = 0;
    bool printed = false;
};

// Barcode labels as PDF documents: single-product labels (one page per copy
// at the label's own size, or an A4 sample sheet) and bulk A4 sheets of 2
// columns with prices. All barcodes are Code 128; lengths are millimetres,
// widths computed for a 203 dpi label printer.
class LabelService {
public:
    static constexpr double pointsPerMm = 72.0 / 25.4;
    static constexpr double printerDpi = 203.0;
    static constexpr double quarterTurn = -1.570796325;
    static constexpr int internalCodeLength = 14;

    // --- single-product labels ---

    // Width of the barcode of code on a single label: the widest whole number
    // of dots per module, from startDots down to 1, whose width is at most
    // maxWidthMm; maxWidthMm when even one dot does not fit.
    static double _barcodeWidthMm(const QString& code, int startDots, double maxWidthMm);

    // Draws one label into box (device units of the painter, dotsPerMm of
    // them per millimetre): the name, the barcode and the number, centred.
    static void _label(QPainter& painter, const QRectF& box, double dotsPerMm, const QString& name,
                       const QString& code, LabelSize size, bool showName, bool showNumber,
                       std::optional<double> nameFontPt);

    // The page format of a single-product print: the label's page (width and
    // height swapped when rotating) or A4 with 20 mm margins for `sample`.
    static QPageLayout labelPageLayout(LabelSize size, bool rotate);

    // The document of a single-product print: `copies` pages, or for
    // `sample` as many A4 pages as the labels take.
    static PrintJob labelsJob(const QString& code, int copies, const QString& name,
                              std::optional<double> nameFontPt, bool rotate, bool showNumber, bool showName,
                              LabelSize size);
    // The same as a PDF.
    static QByteArray labelsPdf(const QString& code, int copies, const QString& name,
                                std::optional<double> nameFontPt, bool rotate, bool showNumber, bool showName,
                                LabelSize size);

    // Builds the PDF and hands it to the system print dialog with the job
    // name "Etiqueta " + code. Answers whether it was printed (false when the
    // dialog was cancelled); fails with the PDF or print error.
    static QCoro::Task<bool> printLabels(QString code, int copies, QString name, std::optional<double> nameFontPt,
                                         bool rotate, bool showNumber, bool showName, LabelSize size);

    // --- internal codes ---

    // "99" and 14 characters in all; any other non-empty code is a factory code.
    static bool _isInternal(const QString& code);
    // "99" followed by 12 digits drawn from a cryptographically secure source.
    static QString randomInternalCode();
    // A new internal code that no active product of the repository's company
    // uses.
    static QCoro::Task<QString> generateInternalCode(ProductRepo repo);
    // The same with at most `attempts` draws; none when every draw collided.
    static QCoro::Task<std::optional<QString>> tryGenerateInternalCode(ProductRepo repo, int attempts);

    // --- bulk sheets ---

    // The grid for 20, 14, 12 or 8 labels per sheet (other values are read
    // as 14).
    static BulkGrid bulkGrid(int perSheet);
    // Number of lines the name takes at sizePt on a line widthMm wide, as
    // estimated from 0.6 x size per character.
    static int _estimatedLines(const QString& name, double sizePt, double widthMm);
    // The name font of a bulk cell: from nameFontPt down by 0.5 while the name
    // would take more than 2 lines and the size is above 6.5.
    static double _cellNameFont(const QString& name, double nameFontPt, double cellWidthMm);
    // Barcode width of a bulk cell (4 dots per module), within 30 mm and
    // 0.62 x the cell width.
    static double _cellBarcodeWidthMm(const QString& code, double cellWidthMm);

    // Draws one bulk label into cell (device units, dotsPerMm per mm).
    static void _cell(QPainter& painter, const QRectF& cell, double dotsPerMm, const Product& product,
                      const QString& code, const QString& currencySymbol, bool showName, bool showPrice,
                      double cellWidthMm, double cellHeightMm, double nameFontPt);

    // The A4 sheets (6 mm margins) of a label sequence, filled row by row,
    // a missing cell at the end left blank.
    static PrintJob bulkJob(const QList<BulkLabel>& sequence, const BulkOptions& options);
    static QByteArray bulkPdf(const QList<BulkLabel>& sequence, const BulkOptions& options);
    // The page format handed to the print dialog for bulk sheets.
    static QPageLayout bulkPageLayout();

    // Each product repeated `copies` times with its barcode, in order.
    static QList<BulkLabel> bulkSequence(const QList<Product>& products, int copies);
    // A copies field as a whole number: not a number gives 1; clamped to
    // 1..maximum.
    static int copiesFromText(const QString& text, int maximum);

    // The bulk print of the selected products in order: products without a
    // barcode get an internal code, saved at once (onCodeSaved is told of
    // each); each product is repeated `copies` times; the sheets go to the
    // print dialog with the job name "Etiquetas". Codes saved before a
    // failure stay saved.
    static QCoro::Task<BulkResult> printBulk(ProductRepo repo, QList<Product> selected, int copies,
                                             BulkOptions options,
                                             std::function<void(const Product&)> onCodeSaved = {});
};
