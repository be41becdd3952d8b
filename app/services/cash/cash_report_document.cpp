/*
 * Places the lines of a cash report on paper and wraps them in print jobs. The constructor does
 * all the measuring once and stores page, top and height of each line in a shared Layout. pdfJob()
 * hands that layout to a paint callback that draws one page at a time, and printJob() reuses the
 * same job with other margins. Measuring and painting must choose fonts by the same rule, or text
 * would no longer fit the heights reserved for it.
 */
#include "services/cash/cash_report_document.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <vector>

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so A4 comes to about 595 by 842 points and its 20
// mm margin to about 56.7.
constexpr double pointsPerMm = 72.0 / 25.4;
constexpr double a4Width = 210 * pointsPerMm;
constexpr double a4Height = 297 * pointsPerMm;
constexpr double a4Margin = 20 * pointsPerMm;

// Must run before the first font is measured, or the metrics would come from a substitute family.
void loadFonts()
{
    // The initializer of a function static runs once per process, so later documents do not
    // register the fonts again.
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"));
        return true;
    }();
    (void)loaded;
}

// Sizes are rounded to whole units; the layout asks for 8 or 10, and one more for headings.
QFont font(double size, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::Helvetica);
    // In pixels: the painter is scaled to points, so one pixel is one point
    // on every device (a size in points would be scaled twice).
    f.setPixelSize(qRound(size));
    f.setBold(bold);
    // Without hinting, glyph widths are not fitted to a device's pixel grid, so what was measured
    // here also holds on a printer.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Text measured at 72 dots per inch: one unit is one point on any device.
const QPaintDevice* measureDevice()
{
    // 72 dots per inch is 72 / 0.0254, about 2835 dots per metre. The image is static, so the
    // returned pointer stays valid after the call.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// A report line with its place: the page counts from 0, and top and height are points from that
// page's upper edge.
struct Placed {
    CashReport::Line line;
    int page = 0;
    double top = 0;
    double height = 0;
};

} // namespace

// Filled by the constructor and read-only afterwards, because the document and its jobs share one
// copy.
struct CashReportDocument::Layout {
    ReceiptPaper::Value paper = ReceiptPaper::roll80;
    double left = 0;
    double width = 0;
    double pageHeight = 0;
    int pages = 1;
    double fontSize = 8;
    QString title;
    std::vector<Placed> lines;
};

// The ticket box gives left edge and width on the roll only; A4 uses its own fixed margins.
CashReportDocument::CashReportDocument(CashReport report, ReceiptPaper::Value paper, ReceiptPaper::TicketBox box)
{
    loadFonts();
    auto layout = std::make_shared<Layout>();
    layout->paper = paper;
    layout->title = report.fileName();
    const bool roll = paper == ReceiptPaper::roll80;
    layout->fontSize = roll ? 8 : 10;
    layout->left = roll ? box.leftMm * pointsPerMm : a4Margin;
    layout->width = roll ? box.widthMm * pointsPerMm : a4Width - 2 * a4Margin;
    const double top = roll ? 4 * pointsPerMm : a4Margin;
    const double bottom = roll ? 6 * pointsPerMm : a4Margin;
    double y = top;
    int page = 0;
    for (const CashReport::Line& line : report.lines()) {
        // Centered lines and headings are bold too. Rules are left out, since they have no text.
        const bool strong = line.style != CashReport::Line::plain && line.style != CashReport::Line::rule;
        // A heading is one unit larger than the rest; the paint callback repeats this sum and must
        // change with it.
        const QFontMetricsF metrics(font(layout->fontSize + (line.style == CashReport::Line::heading ? 1 : 0), strong),
                                    measureDevice());
        // A rule takes a fixed 8 points, and text gets 30% more than its font height as line
        // spacing.
        const double height = line.style == CashReport::Line::rule ? 8 : metrics.height() * 1.3;
        // Only A4 breaks into pages. A line that would cross the bottom margin moves whole to the
        // top of the next page.
        if (!roll && y + height > a4Height - bottom) {
            ++page;
            y = top;
        }
        layout->lines.push_back({line, page, y, height});
        y += height;
    }
    layout->pages = page + 1;
    // The roll's single page ends 6 mm below the last line, so its length follows the report.
    layout->pageHeight = roll ? y + bottom : a4Height;
    m_layout = std::move(layout);
}

int CashReportDocument::pageCount() const
{
    return m_layout->pages;
}

PrintJob CashReportDocument::pdfJob() const
{
    PrintJob job;
    job.title = m_layout->title;
    // The roll's height goes back from points to millimetres, and ExactMatch keeps Qt from
    // swapping it for a similar standard size.
    const QPageSize size = m_layout->paper == ReceiptPaper::roll80
                               ? QPageSize(QSizeF(80, m_layout->pageHeight / pointsPerMm), QPageSize::Millimeter,
                                           QStringLiteral("Ticket 80 mm"), QPageSize::ExactMatch)
                               : QPageSize(QPageSize::A4);
    // No page margins here: the stored positions already count from the paper's edge.
    job.pageFormat = QPageLayout(size, QPageLayout::Portrait, QMarginsF());
    job.pageCount = m_layout->pages;
    // The callback keeps its own share of the layout, so the job can be painted after the document
    // is gone.
    auto layout = m_layout;
    job.paintPage = [layout](QPainter& painter, int page) {
        painter.save();
        painter.setPen(Qt::black);
        for (const Placed& p : layout->lines) {
            if (p.page != page)
                continue;
            const CashReport::Line& line = p.line;
            const QRectF box(layout->left, p.top, layout->width, p.height);
            if (line.style == CashReport::Line::rule) {
                painter.setPen(QPen(QColor(117, 117, 117), 0.5, Qt::DashLine));
                painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
                // Back to black, because the text that follows is drawn with the current pen.
                painter.setPen(Qt::black);
                continue;
            }
            const bool strong = line.style != CashReport::Line::plain;
            painter.setFont(font(layout->fontSize + (line.style == CashReport::Line::heading ? 1 : 0), strong));
            if (line.style == CashReport::Line::centered || line.style == CashReport::Line::heading) {
                painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line.left);
                continue;
            }
            const QFontMetricsF metrics(painter.font(), measureDevice());
            const double rightWidth = metrics.horizontalAdvance(line.right);
            // The right text is measured first and the left gets the rest less a gap of 6: a width
            // of 200 with an amount of 50 leaves 144. The floor at 0 covers a right text wider
            // than the line.
            const QRectF leftBox(box.left(), box.top(), std::max(0.0, box.width() - rightWidth - 6), box.height());
            // A long label is shortened with an ellipsis so that it does not run into the amount.
            painter.drawText(leftBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(line.left, Qt::ElideRight, leftBox.width()));
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, line.right);
        }
        painter.restore();
    };
    return job;
}

// Same pages and painting as pdfJob(), with 5 mm margins on the roll and 20 mm on A4.
PrintJob CashReportDocument::printJob() const
{
    PrintJob job = pdfJob();
    const double margin = m_layout->paper == ReceiptPaper::roll80 ? 5 : 20;
    QPageLayout format = job.pageFormat;
    // Margins are read in the layout's current units, so millimetres must be set before them.
    format.setUnits(QPageLayout::Millimeter);
    format.setMargins(QMarginsF(margin, margin, margin, margin));
    job.pageFormat = format;
    return job;
}
