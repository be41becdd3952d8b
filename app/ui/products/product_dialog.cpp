/*
 * Shows the form for a new or existing product and saves it through the repository. _build creates
 * the editors the user's rights allow; those not allowed stay null, and later code tests for that.
 * On saving, _validate puts errors under the fields, the barcode is looked up for another owner,
 * and ProductForm::build turns input() into the product that is stored. Generating a code and
 * saving both count in m_busy, which keeps "Guardar" disabled until the last of them ends. Both
 * also check after each wait that the dialog still exists.
 */
#include "ui/products/product_dialog.h"
#include "ui/widgets/column_limit.h"

#include "core/cents.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/quantities.h"
#include "services/labels/label_service.h"
#include "ui/labels/label_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A caption, the editor and a note under it (help text, or the error in red).
struct Field {
    // The box goes into the form's layout. Callers keep the note only where they later change its
    // text.
    QWidget* box;
    QLabel* note;
};

// The box becomes the parent of the caption, editor and note, so an editor made without a parent
// gets its owner here. An empty help text hides the note, so it takes no space in the form.
Field makeField(QWidget* parent, const QString& caption, QWidget* editor, const QString& help,
                const QString& noteName)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; }"));
    label->setBuddy(editor);
    editor->setParent(box);
    auto* note = new QLabel(help, box);
    note->setObjectName(noteName);
    // The help text is also kept as a property because an error overwrites the label; setNote
    // reads it back when the error is cleared.
    note->setProperty("help", help);
    note->setWordWrap(true);
    Theme::setClass(note, QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
    note->setVisible(!help.isEmpty());
    column->addWidget(label);
    column->addWidget(editor);
    column->addWidget(note);
    return {box, note};
}

// Shows the error under the field, or its help text again.
void setNote(QLabel* note, const QString& error)
{
    // _validate passes the wholesale note even when the user has no wholesale field, so a null
    // note is simply ignored.
    if (!note)
        return;
    const QString help = note->property("help").toString();
    if (error.isEmpty()) {
        note->setText(help);
        note->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
        note->setVisible(!help.isEmpty());
    } else {
        note->setText(error);
        note->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; }").arg(Theme::error.name()));
        note->setVisible(true);
    }
}

// Replaces the remembered help text and shows it at once, which also removes an error standing in
// its place.
void setHelp(QLabel* note, const QString& help)
{
    note->setProperty("help", help);
    setNote(note, {});
}

QLineEdit* lineEdit(const QString& name, const QString& text = {})
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

// Both widgets get the same stretch and are aligned to the top, so a longer note under one does
// not move the other. With a null right widget, the left one fills the row.
QHBoxLayout* pairRow(QWidget* left, QWidget* right)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1, Qt::AlignTop);
    if (right)
        row->addWidget(right, 1, Qt::AlignTop);
    return row;
}

QString money2(double v)
{
    return Cents::orZero(v).inputText();
}

} // namespace

ProductDialog::ProductDialog(ProductDialogSetup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("productDialog"));
    setModal(true);
    // Must come before _build, which copies the window title into the heading.
    setWindowTitle(isNew() ? QStringLiteral("Nuevo producto") : QStringLiteral("Editar producto"));
    _build();
}

// Runs once, from the constructor. p is empty for a new product, so each editor falls back to a
// default. Signals are connected near the end, after the editors have their first values, so
// filling the form does not trigger the handlers.
void ProductDialog::_build()
{
    const std::optional<Product>& p = m_setup.product;
    const ProductForm::Rights& rights = m_setup.rights;
    const QString symbol = m_setup.currencySymbol;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    Theme::setClass(title, QStringLiteral("title"));
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("productFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // 1. Name.
    m_name = lineEdit(QStringLiteral("nameEdit"), p ? p->name : QString());
    limitToColumn(m_name, "products", "name");
    Field name = makeField(form, QStringLiteral("Nombre *"), m_name, {}, QStringLiteral("nameHelp"));
    m_nameHelp = name.note;
    column->addWidget(name.box);

    // 2. Barcode with the internal code choice, and the SKU.
    m_barcode = lineEdit(QStringLiteral("barcodeEdit"), p ? p->barcode : QString());
    limitToColumn(m_barcode, "products", "barcode");
    // The icon is decoration only: nothing is connected to this action.
    m_barcode->addAction(Theme::icon(QStringLiteral("qr_code_scanner"), Theme::mutedText, 18),
                         QLineEdit::LeadingPosition);
    m_generate = new QPushButton(QStringLiteral("Generar otro código"));
    m_generate->setObjectName(QStringLiteral("generateCodeButton"));
    m_generate->setIcon(Theme::icon(QStringLiteral("refresh"), Theme::seed, 18));
    Theme::setClass(m_generate, QStringLiteral("text"));
    // The button goes under the field: beside it, it leaves a half-width
    // column too narrow to show a whole internal code.
    auto* barcodeEditor = new QWidget;
    auto* barcodeLine = new QVBoxLayout(barcodeEditor);
    barcodeLine->setContentsMargins(0, 0, 0, 0);
    barcodeLine->setSpacing(4);
    barcodeLine->addWidget(m_barcode);
    barcodeLine->addWidget(m_generate, 0, Qt::AlignLeft);
    Field barcode = makeField(form, QStringLiteral("Código de barras"), barcodeEditor,
                              QStringLiteral("Escanea aquí con la pistola USB"), QStringLiteral("barcodeHelp"));
    m_barcodeHelp = barcode.note;
    m_internalCheck = new QCheckBox(QStringLiteral("Sin código de fábrica"), barcode.box);
    m_internalCheck->setObjectName(QStringLiteral("internalCodeCheck"));
    barcode.box->layout()->addWidget(m_internalCheck);
    m_sku = lineEdit(QStringLiteral("skuEdit"), p ? p->sku : QString());
    limitToColumn(m_sku, "products", "sku");
    Field sku = makeField(form, QStringLiteral("SKU interno"), m_sku, {}, QStringLiteral("skuHelp"));
    column->addLayout(pairRow(barcode.box, sku.box));

    // 3. Category; one that is no longer listed shows as none.
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("categoryCombo"));
    m_category->addItem(QStringLiteral("Sin categoría"));
    for (const Category& c : m_setup.categories)
        m_category->addItem(c.name, c.id);
    // findData gives -1 for a category missing from the list, and entry 0 is used instead. input()
    // then leaves the category empty, so saving does not pass on the old one.
    if (p && p->categoryId) {
        const int at = m_category->findData(*p->categoryId);
        m_category->setCurrentIndex(at < 0 ? 0 : at);
    }
    column->addWidget(makeField(form, QStringLiteral("Categoría"), m_category, {}, QStringLiteral("categoryHelp")).box);

    // 4. Supplier, administrators only.
    if (rights.isAdmin) {
        m_supplier = new QComboBox;
        m_supplier->setObjectName(QStringLiteral("supplierCombo"));
        m_supplier->addItem(Theme::icon(QStringLiteral("local_shipping"), Theme::mutedText, 18),
                            QStringLiteral("Sin proveedor"));
        for (const Supplier& s : m_setup.suppliers)
            m_supplier->addItem(s.name, s.id);
        if (p && p->supplierId) {
            const int at = m_supplier->findData(*p->supplierId);
            m_supplier->setCurrentIndex(at < 0 ? 0 : at);
        }
        column->addWidget(
            makeField(form, QStringLiteral("Proveedor (solo admin)"), m_supplier, {}, QStringLiteral("supplierHelp")).box);
    }

    // 5. Cost (when the user may see it) and sale price.
    QWidget* costBox = nullptr;
    // Without this right no cost editor exists, and the sale price takes the whole row.
    if (rights.mayViewCost) {
        m_cost = lineEdit(QStringLiteral("costEdit"), p ? money2(p->costPrice) : QString());
        costBox = makeField(form, QStringLiteral("Costo de compra (%1)").arg(symbol), m_cost,
                            QStringLiteral("Solo visible para admin"), QStringLiteral("costHelp"))
                      .box;
    }
    m_salePrice = lineEdit(QStringLiteral("salePriceEdit"), p ? money2(p->salePrice) : QString());
    Field sale = makeField(form, QStringLiteral("Precio de venta (%1) *").arg(symbol), m_salePrice, {},
                           QStringLiteral("salePriceHelp"));
    m_salePriceHelp = sale.note;
    column->addLayout(costBox ? pairRow(costBox, sale.box) : pairRow(sale.box, nullptr));

    // 6. Wholesale price and quantity.
    if (rights.mayViewWholesale) {
        // A stored zero shows as an empty field, because the help text presents empty as "no
        // wholesale price". The minimum quantity below follows the same pattern.
        m_wholesale = lineEdit(QStringLiteral("wholesaleEdit"),
                               p && p->wholesalePrice > 0 ? money2(p->wholesalePrice) : QString());
        Field wholesale = makeField(form, QStringLiteral("Precio por mayor (%1)").arg(symbol), m_wholesale,
                                    QStringLiteral("Vacío = sin precio mayorista"), QStringLiteral("wholesaleHelp"));
        m_wholesaleHelp = wholesale.note;
        m_wholesaleQty = lineEdit(QStringLiteral("wholesaleQtyEdit"),
                                  p && p->wholesaleMinQty > 0 ? Quantities::format(p->wholesaleMinQty) : QString());
        Field qty = makeField(form, QStringLiteral("Mayoreo automático desde (cant.)"), m_wholesaleQty,
                              QStringLiteral("Vacío = solo en ventas marcadas Mayorista"),
                              QStringLiteral("wholesaleQtyHelp"));
        column->addLayout(pairRow(wholesale.box, qty.box));
    }

    // 7. Initial stock (new products, users who may adjust stock) and minimum.
    m_initialStock = lineEdit(QStringLiteral("initialStockEdit"), p ? Quantities::format(p->stock) : QStringLiteral("0"));
    m_initialStock->setReadOnly(!(isNew() && rights.mayAdjustStock));
    QString stockHelp;
    // The missing right is named first: such a user could not follow the advice to use "Ajustar
    // stock" either.
    if (!rights.mayAdjustStock)
        stockHelp = QStringLiteral("Tu rol no puede modificar stock");
    else if (!isNew())
        stockHelp = QStringLiteral("Usa \"Ajustar stock\" para modificarlo");
    Field initial = makeField(form, QStringLiteral("Stock inicial (esta sucursal)"), m_initialStock, stockHelp,
                              QStringLiteral("initialStockHelp"));
    m_minStock = lineEdit(QStringLiteral("minStockEdit"), p ? Quantities::format(p->minStock) : QStringLiteral("0"));
    Field minimum = makeField(form, QStringLiteral("Stock mínimo (alerta)"), m_minStock, {}, QStringLiteral("minStockHelp"));
    column->addLayout(pairRow(initial.box, minimum.box));
    // Bread by the unit, services, bags: sold without a stock figure.
    m_noStockControl = new QCheckBox(QStringLiteral("No controlar stock"), form);
    m_noStockControl->setObjectName(QStringLiteral("noStockControlSwitch"));
    m_noStockControl->setChecked(p && !p->stockControl);
    m_noStockControl->setToolTip(QStringLiteral("Se vende sin cantidad disponible y no registra movimientos"));
    column->addWidget(m_noStockControl);
    // adjustable is fixed when the form is built, so switching stock control back on cannot open
    // the stock field to a user who may not edit it. The minimum has no such limit and just
    // follows the switch.
    auto followStockControl = [this, adjustable = isNew() && rights.mayAdjustStock](bool free) {
        m_initialStock->setReadOnly(free || !adjustable);
        m_minStock->setEnabled(!free);
    };
    // Called once by hand, because the box got its stored state before toggled was connected.
    followStockControl(m_noStockControl->isChecked());
    connect(m_noStockControl, &QCheckBox::toggled, this, followStockControl);

    // The tax of the product's sales.
    m_taxType = new QComboBox;
    m_taxType->setObjectName(QStringLiteral("taxTypeCombo"));
    m_taxType->addItem(QStringLiteral("Según la empresa"), QString());
    m_taxType->addItem(QStringLiteral("Gravado"), QStringLiteral("gravado"));
    m_taxType->addItem(QStringLiteral("Exonerado"), QStringLiteral("exonerado"));
    m_taxType->addItem(QStringLiteral("Inafecto"), QStringLiteral("inafecto"));
    // An unknown tax type gives -1, which max turns into entry 0, "Según la empresa"; "exonerado"
    // gives 2 and is kept.
    m_taxType->setCurrentIndex(std::max(0, m_taxType->findData(p ? p->taxType : QString())));
    column->addWidget(makeField(form, QStringLiteral("Tipo de IGV"), m_taxType,
                                QStringLiteral("Exonerado e inafecto no pagan IGV y se muestran aparte en el comprobante"),
                                QStringLiteral("taxTypeHelp"))
                          .box);

    // Scale labels: the code the label scale prints, and sale by weight.
    m_scaleCode = lineEdit(QStringLiteral("scaleCodeEdit"), p ? p->scaleCode : QString());
    m_scaleCode->setMaxLength(8);
    Field scale = makeField(form, QStringLiteral("Código de balanza"), m_scaleCode,
                            QStringLiteral("El código que imprime la balanza en la etiqueta"),
                            QStringLiteral("scaleCodeHelp"));
    m_soldByWeight = new QCheckBox(QStringLiteral("Se vende por peso (kg)"), form);
    m_soldByWeight->setObjectName(QStringLiteral("soldByWeightCheck"));
    m_soldByWeight->setChecked(p && p->soldByWeight);
    auto* weightBox = new QWidget(form);
    auto* weightLayout = new QVBoxLayout(weightBox);
    weightLayout->setContentsMargins(0, 0, 0, 0);
    weightLayout->addStretch(1);
    weightLayout->addWidget(m_soldByWeight);
    column->addLayout(pairRow(scale.box, weightBox));

    // 8. Description.
    m_description = new QPlainTextEdit(p ? p->description : QString());
    m_description->setObjectName(QStringLiteral("descriptionEdit"));
    // Tab moves to the next field instead of being typed into the description.
    m_description->setTabChangesFocus(true);
    // Room for two lines plus 24 pixels for the frame and margins: a line spacing of 16 gives a
    // height of 56.
    m_description->setFixedHeight(QFontMetrics(font()).lineSpacing() * 2 + 24);
    column->addWidget(makeField(form, QStringLiteral("Descripción"), m_description, {}, QStringLiteral("descriptionHelp")).box);

    // 9. Active switch.
    m_active = new QCheckBox(QStringLiteral("Producto activo"), form);
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    // A new product starts active.
    m_active->setChecked(p ? p->active : true);
    auto* activeNote = new QLabel(QStringLiteral("Los inactivos no aparecen en el punto de venta"), form);
    Theme::setClass(activeNote, QStringLiteral("muted"));
    activeNote->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
    column->addWidget(m_active);
    column->addWidget(activeNote);
    column->addStretch(1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    m_print = new QPushButton(Theme::icon(QStringLiteral("print"), Theme::seed, 18), QStringLiteral("Imprimir código"), this);
    m_print->setObjectName(QStringLiteral("printCodeButton"));
    Theme::setClass(m_print, QStringLiteral("text"));
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setClass(cancel, QStringLiteral("text"));
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    for (QPushButton* b : {m_print, cancel, m_save})
        b->setAutoDefault(false);
    // Enter saves a valid form, except the Return a scanner sends after the
    // code: that one moves on to the next field.
    m_save->setDefault(true);
    m_barcode->installEventFilter(this);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
    connect(m_generate, &QPushButton::clicked, this, [this]() { fireAndForget(_generateCode()); });
    connect(m_print, &QPushButton::clicked, this, [this]() { fireAndForget(_printCode()); });
    connect(m_internalCheck, &QCheckBox::toggled, this, [this](bool on) { _setInternal(on, true); });
    // Generated codes arrive through setText, which textEdited does not report, so textChanged is
    // needed here.
    connect(m_barcode, &QLineEdit::textChanged, this, [this]() { _updatePrintButton(); });
    // An error disappears as soon as the user types in its field; it is judged again at the next
    // save.
    connect(m_name, &QLineEdit::textEdited, this, [this]() { setNote(m_nameHelp, {}); });
    connect(m_salePrice, &QLineEdit::textEdited, this, [this]() { setNote(m_salePriceHelp, {}); });
    if (m_wholesale)
        connect(m_wholesale, &QLineEdit::textEdited, this, [this]() { setNote(m_wholesaleHelp, {}); });

    // Internal code state from the stored barcode, without generating.
    {
        // toggled is already connected and would call _setInternal with generate on, replacing the
        // stored internal code with a new one. The signal is therefore held back, and the state is
        // applied below without generating.
        const QSignalBlocker block(m_internalCheck);
        m_internalCheck->setChecked(p && LabelService::_isInternal(p->barcode));
    }
    _setInternal(m_internalCheck->isChecked(), false);

    const int width = dialogWidth(parentWidget(), 560);
    // The width is fixed and never under 280; only the height can be changed by the user.
    setFixedWidth(std::max(280, width));
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // Leaves 48 pixels of the parent window free, within 360 to 720: a window 700 high gives 652,
    // one 1000 high gives 720. Without a parent the height is 680.
    resize(width, window ? std::min(720, std::max(360, window->height() - 48)) : 680);
    if (isNew())
        m_name->setFocus();
}

// Returning true consumes the key, so it never reaches the dialog, where it would press the
// default button and save a half-filled form. Both the main Return and the keypad Enter are
// covered.
bool ProductDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_barcode && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// An internal code cannot be typed, only generated, so the field is read-only while on is true.
// With generate set, ticking the box requests a code and unticking empties the field; without it
// the text is left alone, as _build needs for a stored barcode.
void ProductDialog::_setInternal(bool on, bool generate)
{
    m_internal = on;
    m_barcode->setReadOnly(on);
    m_generate->setVisible(on);
    setHelp(m_barcodeHelp, on ? QStringLiteral("Código interno generado") : QStringLiteral("Escanea aquí con la pistola USB"));
    if (generate) {
        if (on)
            fireAndForget(_generateCode());
        else
            m_barcode->clear();
    }
    _updatePrintButton();
}

// Printing is offered only for internal codes, and only once there is one to print.
void ProductDialog::_updatePrintButton()
{
    m_print->setVisible(m_internal && !m_barcode->text().isEmpty());
}

void ProductDialog::_beginWork()
{
    // A count rather than a flag, because jobs can overlap: with two code requests running, the
    // first to end brings it from 2 to 1 and "Guardar" stays disabled. Each call needs one
    // matching _endWork for as long as the dialog exists.
    ++m_busy;
    m_save->setEnabled(false);
    emit busyChanged();
}

void ProductDialog::_endWork()
{
    --m_busy;
    m_save->setEnabled(m_busy == 0);
    emit busyChanged();
}

// Counts as work, so the form cannot be saved before the new code is in the field. An exception is
// shown as a message, and the work still ends through the common path below.
QCoro::Task<void> ProductDialog::_generateCode()
{
    QPointer<ProductDialog> self(this);
    _beginWork();
    std::optional<QString> code;
    try {
        code = co_await LabelService::tryGenerateInternalCode(m_setup.repo, generateAttempts);
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, errorText(e), true);
    }
    // The dialog was destroyed during the wait, so neither the field nor the work count may be
    // touched.
    if (!self)
        co_return;
    // After 20 collisions the field stays as it was.
    if (code)
        m_barcode->setText(*code);
    _endWork();
}

// Collects the texts as typed, without parsing them. Editors the user has no right to see are null
// and give empty strings.
ProductForm::Input ProductDialog::input() const
{
    ProductForm::Input in;
    in.name = m_name->text();
    in.barcode = m_barcode->text();
    in.sku = m_sku->text();
    in.description = m_description->toPlainText();
    in.cost = m_cost ? m_cost->text() : QString();
    in.salePrice = m_salePrice->text();
    in.wholesalePrice = m_wholesale ? m_wholesale->text() : QString();
    in.wholesaleQty = m_wholesaleQty ? m_wholesaleQty->text() : QString();
    in.initialStock = m_initialStock->text();
    in.minStock = m_minStock->text();
    // Entry 0 is the "none" entry, so the id is set only for a real choice.
    if (m_category->currentIndex() > 0)
        in.categoryId = m_category->currentData().toString();
    if (m_supplier && m_supplier->currentIndex() > 0)
        in.supplierId = m_supplier->currentData().toString();
    in.active = m_active->isChecked();
    in.taxType = m_taxType->currentData().toString();
    in.stockControl = !m_noStockControl->isChecked();
    in.scaleCode = m_scaleCode->text();
    in.soldByWeight = m_soldByWeight->isChecked();
    return in;
}

// All three errors are worked out before the result is combined, so every wrong field shows its
// note at once. The wholesale price is judged together with the sale price, and is skipped when
// the form has no such field.
bool ProductDialog::_validate()
{
    const QString nameError = ProductForm::nameError(m_name->text());
    const QString saleError = ProductForm::salePriceError(m_salePrice->text());
    const QString wholesaleError =
        m_wholesale ? ProductForm::wholesaleError(m_wholesale->text(), m_salePrice->text()) : QString();
    setNote(m_nameHelp, nameError);
    setNote(m_salePriceHelp, saleError);
    setNote(m_wholesaleHelp, wholesaleError);
    return nameError.isEmpty() && saleError.isEmpty() && wholesaleError.isEmpty();
}

QCoro::Task<void> ProductDialog::_save()
{
    // Refuses while a code is being generated or another save is under way, whichever way the call
    // came in.
    if (m_busy > 0 || !_validate())
        co_return;
    QPointer<ProductDialog> self(this);
    _beginWork();
    // The input, repository and existing product are copied into locals, so what is looked up and
    // saved stays the same if the form changes during a wait.
    const ProductForm::Input in = input();
    const ProductRepo repo = m_setup.repo;
    const std::optional<Product> existing = m_setup.product;
    try {
        const QString code = in.barcode.trimmed();
        // Products without a barcode skip the lookup, so any number of them can be saved.
        if (!code.isEmpty()) {
            const std::optional<Product> other = co_await repo.byBarcode(code);
            if (!self)
                co_return;
            // Finding the product being edited is fine, as it keeps its own code. Another id, or
            // any match for a new product, stops the save with the form still open.
            if (other && (!existing || other->id != existing->id)) {
                showSnack(this, QStringLiteral("El código %1 ya está asignado a \"%2\"").arg(code, other->name), true);
                _endWork();
                co_return;
            }
        }
        const Product product = ProductForm::build(existing, m_setup.companyId, in, m_setup.rights);
        // The second argument is true for a new product and false when an existing one is edited.
        co_await repo.save(product, !existing.has_value());
        if (!self)
            co_return;
        // The work ends before accept, so busyChanged is emitted while the dialog is still open
        // and nothing touches it after closing.
        _endWork();
        accept();
    } catch (const std::exception& e) {
        // An exception may arrive after the dialog is gone, and then there is nowhere to show it.
        // Otherwise the form stays open with its contents, ready for another try.
        if (!self)
            co_return;
        showSnack(this, errorText(e), true);
        _endWork();
    }
}

QCoro::Task<void> ProductDialog::_printCode()
{
    // Uses the texts now in the form, so a product can have its label printed before it is saved.
    co_await showPrintLabelDialog(this, m_name->text().trimmed(), m_barcode->text());
}

QCoro::Task<bool> showProductDialog(QWidget* context, ProductDialogSetup setup)
{
    auto* dialog = new ProductDialog(std::move(setup), context ? context->window() : nullptr);
    // The dialog deletes itself on closing, so after the wait only the result is used, never the
    // pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await openDialog(dialog);
    // True only when the product was saved, since _save is what accepts the dialog; cancelling
    // gives false.
    co_return result == QDialog::Accepted;
}
