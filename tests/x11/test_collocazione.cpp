// SPDX-License-Identifier: GPL-3.0-or-later
// Windows placed by the program under a real X server and window manager (run by
// sotto_window_manager.sh): where the frame stands is read from the server, on a connection of the
// test's own, not from what the toolkit believes.
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "list/frmElenc.h"
#include "shell/Centratura.h"
#include "shell/Geometria.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

template <typename T> std::unique_ptr<T, decltype(&std::free)> risposta(T* r) {
    return {r, &std::free};
}

// The test's own view of the X server.
class ServerX {
  public:
    ServerX() : mC(xcb_connect(nullptr, nullptr)) {
        mRadice = xcb_setup_roots_iterator(xcb_get_setup(mC)).data->root;
        const char nome[] = "_NET_FRAME_EXTENTS";
        mEstensioni = risposta(xcb_intern_atom_reply(
                                   mC, xcb_intern_atom(mC, 0, sizeof nome - 1, nome), nullptr))
                          ->atom;
    }
    ~ServerX() { xcb_disconnect(mC); }

    // The frame on the screen (inside and the window manager's border), once framed.
    std::optional<QRect> cornice(const QWidget& w) const {
        const auto id = static_cast<xcb_window_t>(w.windowHandle()->winId());
        const auto p = risposta(xcb_get_property_reply(
            mC, xcb_get_property(mC, 0, id, mEstensioni, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        const auto g = risposta(xcb_get_geometry_reply(mC, xcb_get_geometry(mC, id), nullptr));
        const auto t = risposta(xcb_translate_coordinates_reply(
            mC, xcb_translate_coordinates(mC, id, mRadice, 0, 0), nullptr));
        if (!p || !g || !t || xcb_get_property_value_length(p.get()) != 16) {
            return std::nullopt;
        }
        const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
        return QRect(t->dst_x - int(e[0]), t->dst_y - int(e[2]), g->width + int(e[0] + e[1]),
                     g->height + int(e[2] + e[3]));
    }

    // The inside as the server has it, in its own pixels.
    QSize interno(const QWidget& w) const {
        const auto g = risposta(xcb_get_geometry_reply(
            mC, xcb_get_geometry(mC, static_cast<xcb_window_t>(w.windowHandle()->winId())),
            nullptr));
        return QSize(g->width, g->height);
    }

    // A move asked of the window manager by another program, as a taskbar does for the user or
    // a slow window manager's own placement would: the inside's corner to the given point.
    void sposta(const QWidget& w, QPoint interno) const {
        const char nome[] = "_NET_MOVERESIZE_WINDOW";
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = static_cast<xcb_window_t>(w.windowHandle()->winId());
        m.type = risposta(xcb_intern_atom_reply(mC, xcb_intern_atom(mC, 0, sizeof nome - 1, nome),
                                                nullptr))
                     ->atom;
        // Static gravity (the inside's corner), x and y given, from a taskbar.
        m.data.data32[0] = XCB_GRAVITY_STATIC | (1u << 8) | (1u << 9) | (2u << 12);
        m.data.data32[1] = uint32_t(interno.x());
        m.data.data32[2] = uint32_t(interno.y());
        xcb_send_event(mC, 0, mRadice,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(mC);
    }

    // The window manager no longer says it tells a frame before mapping: the frame is known only
    // once the window is framed. Given back when the returned guard ends.
    std::shared_ptr<void> senzaRichiestaCornice() const {
        const xcb_atom_t supportati = atomo("_NET_SUPPORTED");
        const xcb_atom_t richiesta = atomo("_NET_REQUEST_FRAME_EXTENTS");
        const auto p = risposta(xcb_get_property_reply(
            mC, xcb_get_property(mC, 0, mRadice, supportati, XCB_ATOM_ATOM, 0, 4096), nullptr));
        const auto* atomi = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.get()));
        const std::vector<xcb_atom_t> tutti(atomi,
                                            atomi + xcb_get_property_value_length(p.get()) / 4);
        std::vector<xcb_atom_t> meno;
        std::copy_if(tutti.begin(), tutti.end(), std::back_inserter(meno),
                     [&](xcb_atom_t a) { return a != richiesta; });
        scriviAtomi(supportati, meno);
        return std::shared_ptr<void>(
            nullptr, [this, supportati, tutti](void*) { scriviAtomi(supportati, tutti); });
    }

  private:
    xcb_atom_t atomo(const char* nome) const {
        return risposta(xcb_intern_atom_reply(
                            mC, xcb_intern_atom(mC, 0, uint16_t(std::strlen(nome)), nome), nullptr))
            ->atom;
    }
    void scriviAtomi(xcb_atom_t proprieta, const std::vector<xcb_atom_t>& atomi) const {
        xcb_change_property(mC, XCB_PROP_MODE_REPLACE, mRadice, proprieta, XCB_ATOM_ATOM, 32,
                            uint32_t(atomi.size()), atomi.data());
        free(xcb_get_input_focus_reply(mC, xcb_get_input_focus(mC), nullptr));
    }

    xcb_connection_t* mC;
    xcb_window_t mRadice;
    xcb_atom_t mEstensioni;
};

// Twice the frame's centre against twice the screen area's, so that half pixels count: off by no
// more than the rounding to the window's own pixels (one of the server's at normal scale, two at
// double scale), centred across, and at the top edge or centred down.
bool inPosto(const QRect& cornice, const QRect& area, Centratura::Posto posto, qreal k) {
    const bool x =
        std::abs(2 * cornice.x() + cornice.width() - 2 * area.x() - area.width()) <= qRound(k);
    const bool y = posto == Centratura::Posto::InAlto
                       ? cornice.y() == area.y()
                       : std::abs(2 * cornice.y() + cornice.height() - 2 * area.y() -
                                  area.height()) <= qRound(k);
    return x && y;
}

// The screen area in the server's pixels, as the frame is read.
QRect areaDelServer(const QWidget& w) {
    const QRect a = w.screen()->availableGeometry();
    const qreal k = w.devicePixelRatioF();
    return QRect(qRound(a.x() * k), qRound(a.y() * k), qRound(a.width() * k),
                 qRound(a.height() * k));
}

QString descrivi(const std::optional<QRect>& c) {
    return c ? QStringLiteral("cornice %1,%2 di %3x%4")
                   .arg(c->x())
                   .arg(c->y())
                   .arg(c->width())
                   .arg(c->height())
             : QStringLiteral("nessuna cornice");
}

} // namespace

class TestCollocazione : public QObject {
    Q_OBJECT
  private slots:
    void inPostoAllaComparsa_data();
    void inPostoAllaComparsa();
    void rimessaInPostoFinoAQuandoVista();
    void rigaApertaAllaSuaMisura();
};

void TestCollocazione::inPostoAllaComparsa_data() {
    QTest::addColumn<Centratura::Posto>("posto");
    QTest::addColumn<QSize>("interno");
    QTest::newRow("al centro") << Centratura::Posto::Centro << QSize(559, 280);
    QTest::newRow("al centro, lati dispari") << Centratura::Posto::Centro << QSize(331, 203);
    QTest::newRow("in alto al centro") << Centratura::Posto::InAlto << QSize(719, 433);
}

// Each opening of a new window, one after another as a user opens them: every one in place, to
// the pixel, before and after the window manager has shown its frame.
void TestCollocazione::inPostoAllaComparsa() {
    QFETCH(Centratura::Posto, posto);
    QFETCH(QSize, interno);
    const ServerX server;
    for (int volta = 0; volta < 10; ++volta) {
        QDialog finestra;
        finestra.setFixedSize(interno);
        const auto* centratura = new Centratura(&finestra, posto);
        QSignalSpy vista(centratura, &Centratura::vistaInPosto);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        const QRect area = areaDelServer(finestra);
        std::optional<QRect> cornice;
        QTRY_VERIFY2(
            (cornice = server.cornice(finestra)) &&
                inPosto(*cornice, area, posto, finestra.devicePixelRatioF()),
            qPrintable(QStringLiteral("apertura %1: %2").arg(volta).arg(descrivi(cornice))));
        QTRY_COMPARE(vista.count(), 1);
    }
}

// A window manager that tells the frame only once it has drawn it: the window first stands by
// its inside where its frame should, then goes back in place. Seen in place, the window is the
// user's: where it is moved, it stays.
void TestCollocazione::rimessaInPostoFinoAQuandoVista() {
    const ServerX server;
    QDialog finestra;
    finestra.setFixedSize(300, 200);
    const auto* centratura = new Centratura(&finestra);
    QSignalSpy vista(centratura, &Centratura::vistaInPosto);
    {
        const auto senza = server.senzaRichiestaCornice();
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    }
    const QRect area = areaDelServer(finestra);
    const qreal k = finestra.devicePixelRatioF();
    std::optional<QRect> cornice;
    QTRY_VERIFY2((cornice = server.cornice(finestra)) &&
                     inPosto(*cornice, area, Centratura::Posto::Centro, k),
                 qPrintable(descrivi(cornice)));
    QTRY_COMPARE(vista.count(), 1);
    QVERIFY2(inPosto(*server.cornice(finestra), area, Centratura::Posto::Centro, k),
             qPrintable(descrivi(server.cornice(finestra))));

    const QPoint spostata = finestra.geometry().topLeft() + QPoint(30, 40);
    server.sposta(finestra, spostata * k);
    QTRY_COMPARE(finestra.geometry().topLeft(), spostata);
    QTest::qWait(300);
    QCOMPARE(server.cornice(finestra)->topLeft(), cornice->topLeft() + QPoint(30, 40) * k);
}

// The list window with a row open has the panel's outer size less a thin frame, in the screen's
// pixels: at double scale (QT_SCALE_FACTOR=2) twice the panel, less the same frame. Sizes in the
// window's own pixels come in steps of the scale: as near as that allows.
void TestCollocazione::rigaApertaAllaSuaMisura() {
    DatabaseProva db;
    db.aggiungiRighe(
        {{"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", ""}});
    DialoghiScriptati dialoghi;
    frmElenc finestra(db.percorso());
    finestra.carica();
    finestra.show();
    QVERIFY(QTest::qWaitForWindowActive(&finestra));
    QTest::keyClick(finestra.findChild<QWidget*>(QStringLiteral("List1")), Qt::Key_Return);
    const qreal k = finestra.devicePixelRatioF();
    const QSize atteso(qRound(Twip(8445) * k) - CorniceSottileLati,
                       qRound(Twip(4095) * k) - CorniceSottileAltezza);
    const ServerX server;
    QTRY_VERIFY2(std::abs(server.interno(finestra).width() - atteso.width()) <= k / 2 &&
                     std::abs(server.interno(finestra).height() - atteso.height()) <= k / 2,
                 qPrintable(QStringLiteral("interno %1x%2, atteso %3x%4 a scala %5")
                                .arg(server.interno(finestra).width())
                                .arg(server.interno(finestra).height())
                                .arg(atteso.width())
                                .arg(atteso.height())
                                .arg(k)));
}

QTEST_MAIN(TestCollocazione)
#include "test_collocazione.moc"
