/*
 * Tests each text against three patterns, built once on first use, and gives back the texts that
 * match at least one, in their input order and without repeats. A text comes back whole, without
 * telling which pattern it matched.
 */
#include "support/orthography.h"

#include <QRegularExpression>

namespace {

// Words written without their accent or ñ.
const QRegularExpression& unaccented()
{
    static const QRegularExpression re(QStringLiteral(
        "\\b(Cod|Contrasena|contrasenas?|[Ss]esion|[Cc]odigos?|[Ee]lectronic[oa]s?|Mas|mas de|[Tt]amano|Pequena|"
        "[Ss]incronizacion|[Ff]acturacion|[Cc]onfiguracion|[Dd]ireccion|[Tt]elefono|[Nn]umero|[Rr]azon|"
        "[Cc]ategorias?|[Ii]nvalid[oa]|[Dd]igitos|[Bb]usqueda|[Ss]eccion|[Pp]ublico|Aun|[Vv]acio|encontro|"
        "[Ll]ineas?|[Mm]etodo|[Uu]ltim[oa]s?|Al dia|[Ee]mision|[Dd]escripcion|[Cc]onexion|[Mm]inimo|"
        "[Pp]agina|[Dd]etraccion|[Pp]ercepcion|[Rr]etencion|[Cc]atalogo|aqui|automatico|[Tt]ermic[oa]|"
        "[Rr]epresentacion|[Dd]ialogo|[Ii]mpresion|[Pp]roximo|[Ee]nvio|ENVIO|[Aa]nulacion|[Oo]peracion|"
        "[Ee]lectronica|ELECTRONICA|[Cc]redito|CREDITO|[Dd]ebito|DEBITO|DESCRIPCION|[Mm]aximo|[Pp]recision|quedo registrad[oa])\\b"));
    return re;
}

// "1 clientes", "1 comprobantes": one of a plural noun.
const QRegularExpression& oneOfMany()
{
    // The character before the 1 must not be a digit, point or comma: "1 clientes" matches, while
    // "21 clientes" and "0,1 litros" do not.
    static const QRegularExpression re(QStringLiteral("(^|[^0-9.,])1 [a-záéíóúñ]+s\\b"));
    return re;
}

// "(s)", "(es)" plurals, key names and raw codes shown for words.
const QRegularExpression& notWords()
{
    // The last alternative needs another character before exactly two points, so "Listo.." matches
    // and the three points of "Cargando..." do not.
    static const QRegularExpression re(QStringLiteral(
        "[a-z]\\((s|es)\\)|\\bclient_(id|secret)\\b|\\b[A-Z]{2,}_[A-Z]{2,}\\b|[^.]\\.\\.(?!\\.)"));
    return re;
}

} // namespace

QStringList orthographyFaults(const QStringList& texts)
{
    QStringList bad;
    for (const QString& t : texts) {
        if (t.contains(QStringLiteral("://")))
            continue; // an example address, not a sentence
        if (unaccented().match(t).hasMatch() || oneOfMany().match(t).hasMatch() || notWords().match(t).hasMatch())
            bad << t;
    }
    bad.removeDuplicates();
    return bad;
}
