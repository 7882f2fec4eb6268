#include "PackArt.h"

#include <QtGui/QTransform>

#include <cmath>
#include <numbers>

using namespace Shapes;

namespace {

using P = QPointF;

constexpr qreal kDeg = std::numbers::pi / 180;

QPainterPath scaledAbout(const QPainterPath& path, P about, qreal k) {
    QTransform t;
    t.translate(about.x(), about.y());
    t.scale(k, k);
    t.translate(-about.x(), -about.y());
    return t.map(path);
}

// An outlined tube along a curve: tentacles, stems, stalks.
void tube(Sketch& s, const QPainterPath& spine, qreal width, const QColor& colour) {
    s.line(spine, width + Sketch::kLine * 2);
    s.line(spine, width, colour);
}

QPainterPath leaf(P base, P tip, qreal width) {
    const P d = tip - base;
    const P n(-d.y() * width, d.x() * width);
    QPainterPath path;
    path.moveTo(base);
    path.cubicTo(base + d * 0.25 + n, base + d * 0.8 + n * 0.8, tip);
    path.cubicTo(base + d * 0.8 - n * 0.8, base + d * 0.25 - n, base);
    path.closeSubpath();
    return path;
}

void rubberDuckArt(Sketch& s) {
    s.p.translate(0, -10);
    const QColor yellow{0xff, 0xd4, 0x3b};
    const QPainterPath hull = ellipse(P(30, 175), 315, 165)
                                  .united(rounded(polygon({P(200, 80), P(330, -70), P(320, 120)}), 40))
                                  .simplified();
    s.body(hull, yellow);
    s.body(blob({P(-10, 185), P(100, 120), P(245, 110), P(185, 215), P(50, 250)}), QColor(0xfc, 0xc4, 0x19), false);
    s.body(circle(P(-125, -120), 180), yellow);
    s.face(P(-125, -145), 125, Face::Eyes);
    s.body(blob({P(-210, -90), P(-125, -123), P(-40, -90), P(-67, -43), P(-125, -30), P(-183, -43)}),
           QColor(0xff, 0x92, 0x2b), false);
    QPainterPath lip;
    lip.moveTo(-190, -75);
    lip.quadTo(-125, -57, -60, -75);
    s.line(lip, 10);
}

void avocadoArt(Sketch& s) {
    const QPainterPath skin = blob({P(0, -365), P(140, -295), P(210, -85), P(285, 150), P(190, 345), P(0, 385),
                                    P(-190, 345), P(-285, 150), P(-210, -85), P(-140, -295)});
    s.body(skin, QColor(0x4f, 0x8a, 0x3a), false);
    s.body(scaledAbout(skin, P(0, 20), 0.82), QColor(0xcf, 0xee, 0x7a));
    s.body(circle(P(0, 160), 118), QColor(0xa0, 0x62, 0x2d));
    s.face(P(0, -80), 115);
}

void ghostArt(Sketch& s) {
    s.p.rotate(-6);
    const QColor sheet{0xf8, 0xf6, 0xff};
    for (const qreal side : {-1.0, 1.0})
        s.body(blob({P(side * 250, -10), P(side * 365, 20), P(side * 360, 90), P(side * 250, 100)}), sheet, false);
    s.body(blob({P(0, -370), P(190, -310), P(280, -130), P(290, 100), P(315, 300), P(235, 365), P(155, 300),
                 P(70, 365), P(-15, 300), P(-100, 365), P(-185, 300), P(-275, 360), P(-310, 250), P(-290, 60),
                 P(-275, -150), P(-185, -315)}),
           sheet);
    s.face(P(0, -90), 150, Face::Open);
}

void donutArt(Sketch& s) {
    s.p.scale(1.08, 1.08);
    const QPainterPath hole = circle(P(0, 0), 100);
    s.body(circle(P(0, 0), 345).subtracted(hole), QColor(0xf2, 0xb2, 0x66), false);
    QList<QPointF> rim;
    for (int i = 0; i < 36; ++i) {
        const qreal a = i * 10 * kDeg;
        const qreal r = 292 + 26 * std::sin(i * 2.1) + ((i % 3 == 0) ? 18 : 0);
        rim << P(std::cos(a) * r, std::sin(a) * r);
    }
    const QPainterPath icing = blob(rim).subtracted(circle(P(0, 0), 128));
    s.body(icing, QColor(0xff, 0x8f, 0xb8));
    const QColor sprinkles[] = {{0xff, 0xf3, 0xbf}, {0x74, 0xc0, 0xfc}, {0xff, 0xd4, 0x3b}, {0x8c, 0xe9, 0x9a},
                                {0xff, 0xff, 0xff}, {0xb1, 0x97, 0xfc}};
    for (int i = 0; i < 16; ++i) {
        const qreal deg = -200 + i * 15.5;
        const qreal r = (i % 2 == 0) ? 190 : 245;
        const P at(std::cos(deg * kDeg) * r, std::sin(deg * kDeg) * r);
        const qreal turn = (i * 67) % 180;
        const P d(std::cos(turn * kDeg) * 22, std::sin(turn * kDeg) * 22);
        s.line([&] { QPainterPath l; l.moveTo(at - d); l.lineTo(at + d); return l; }(), 30);
        s.line([&] { QPainterPath l; l.moveTo(at - d); l.lineTo(at + d); return l; }(), 16, sprinkles[i % 6]);
    }
    s.face(P(0, 212), 108);
}

void planetArt(Sketch& s) {
    const QColor ringColour{0xff, 0xb3, 0x47};
    const QPainterPath ring = rotated(ellipse(P(0, 0), 395, 115).subtracted(ellipse(P(0, 0), 300, 62)), -16);
    s.body(ring, ringColour, false);
    const QPainterPath globe = circle(P(0, 0), 235);
    s.body(globe, QColor(0x97, 0x75, 0xfa));
    s.p.save();
    s.p.setClipPath(globe);
    s.fill(rotated(ellipse(P(-40, -150), 260, 36), -16), QColor(0xb5, 0x9c, 0xff));
    s.fill(rotated(ellipse(P(60, 170), 260, 30), -16), QColor(0x84, 0x5e, 0xef));
    s.p.restore();
    s.outline(globe);
    // The near half of the ring passes in front of the planet.
    const QPainterPath front = ring.intersected(rotated(QPainterPath([] {
                                                             QPainterPath r;
                                                             r.addRect(-420, 0, 840, 200);
                                                             return r;
                                                         }()),
                                                         -16));
    s.fill(front, ringColour);
    s.p.save();
    s.p.setClipPath(front);
    s.outline(ring);
    s.p.restore();
    s.outline(front);
    s.face(P(0, -30), 120);
    s.sparkle(P(-300, -270), 50, QColor(0xff, 0xd4, 0x3b));
    s.sparkle(P(300, 260), 40, QColor(0xff, 0xd4, 0x3b));
}

void mushroomArt(Sketch& s) {
    s.body(roundRect(QRectF(-150, -30, 300, 400), 110), QColor(0xff, 0xf0, 0xd6));
    s.face(P(0, 170), 110);
    const QPainterPath cap = blob({P(-345, -10), P(-290, -225), P(0, -345), P(290, -225), P(345, -10), P(200, 50),
                                   P(0, 65), P(-200, 50)});
    s.body(cap, QColor(0xff, 0x5a, 0x5f), false);
    s.p.save();
    s.p.setClipPath(cap);
    for (const auto& [at, r] : {std::pair{P(-175, -165), 50.0}, std::pair{P(30, -255), 46.0},
                                std::pair{P(195, -130), 56.0}, std::pair{P(-30, -105), 34.0}, std::pair{P(-300, -40), 32.0}})
        s.fill(ellipse(at, r, r * 0.85), QColor(0xff, 0xfb, 0xf0));
    s.p.restore();
    s.gloss(cap);
    s.outline(cap);
}

void tacoArt(Sketch& s) {
    s.p.translate(0, -25);
    s.p.rotate(-14);
    QPainterPath lettuce;
    for (int i = 0; i < 9; ++i) lettuce = lettuce.united(circle(P(-320 + i * 80, -55 - (i % 2) * 45), 62));
    s.body(lettuce.simplified(), QColor(0x69, 0xdb, 0x7c), false);
    s.body(blob({P(-310, -10), P(-250, -85), P(-100, -80), P(60, -105), P(240, -70), P(320, -10)}),
           QColor(0xa0, 0x5a, 0x3c), false);
    for (const P at : {P(-185, -105), P(15, -125), P(205, -95)}) {
        s.body(ellipse(at, 55, 42), QColor(0xff, 0x6b, 0x6b), false);
        s.fill(ellipse(at + P(-8, -6), 22, 13), QColor(0xff, 0xb3, 0xb3));
    }
    QPainterPath shell;
    shell.moveTo(-385, -20);
    shell.arcTo(QRectF(-385, -330, 770, 660), 180, 180);
    shell.closeSubpath();
    s.body(shell, QColor(0xff, 0xc9, 0x47), false);
    s.p.save();
    s.p.setClipPath(shell);
    s.shine(P(-250, 60), 16, 50, 25);
    s.p.restore();
    for (const P at : {P(-180, 210), P(180, 220), P(270, 70), P(40, 270), P(-290, 30)})
        s.fill(circle(at, 16), QColor(0xe8, 0x9f, 0x2a));
    s.face(P(0, 110), 125);
}

void whaleArt(Sketch& s) {
    s.p.translate(10, 30);
    const QColor blue{0x4d, 0xab, 0xf7};
    for (const qreal x : {-190.0, -120.0, -50.0}) {
        QPainterPath spout;
        spout.moveTo(-120, -215);
        spout.quadTo(-120 + (x + 120) * 0.3, -300, x, -335);
        tube(s, spout, 22, QColor(0xa5, 0xd8, 0xff));
    }
    s.body(rotated(heart(P(320, -170), 90), 235, P(320, -170)), blue, false);
    const QPainterPath whale = blob({P(-355, 60), P(-290, -130), P(-110, -215), P(100, -180), P(235, -80), P(300, -130),
                                     P(310, 40), P(160, 190), P(-100, 225), P(-290, 185)});
    s.body(whale, blue);
    s.p.save();
    s.p.setClipPath(whale);
    const QPainterPath belly = ellipse(P(-90, 210), 280, 110);
    s.fill(belly, QColor(0xd0, 0xeb, 0xff));
    s.p.restore();
    s.p.save();
    s.p.setClipPath(whale);
    s.outline(belly, 14);
    s.p.restore();
    s.outline(whale);
    s.face(P(-165, -30), 110);
}

void foxArt(Sketch& s) {
    s.p.translate(0, 20);
    const QColor orange{0xff, 0x92, 0x2b};
    for (const qreal side : {-1.0, 1.0}) {
        s.body(rounded(polygon({P(side * 300, -110), P(side * 270, -360), P(side * 85, -220)}), 30), orange, false);
        s.fill(rounded(polygon({P(side * 255, -150), P(side * 250, -290), P(side * 145, -215)}), 14), QColor(0x4a, 0x2e, 0x3a));
    }
    const QPainterPath head = blob({P(-345, -110), P(-200, -205), P(0, -215), P(200, -205), P(345, -110), P(250, 80),
                                    P(120, 225), P(0, 285), P(-120, 225), P(-250, 80)});
    s.body(head, orange);
    s.p.save();
    s.p.setClipPath(head);
    s.fill(blob({P(-360, -40), P(-200, 40), P(-50, 150), P(0, 300), P(-200, 250)}), QColor(0xff, 0xf6, 0xea));
    s.fill(blob({P(360, -40), P(200, 40), P(50, 150), P(0, 300), P(200, 250)}), QColor(0xff, 0xf6, 0xea));
    s.p.restore();
    s.outline(head);
    s.face(P(0, 20), 150, Face::Eyes);
    s.flat(ellipse(P(0, 205), 34, 24), Palette::ink);
    QPainterPath mouth;
    mouth.moveTo(-40, 245);
    mouth.quadTo(-20, 265, 0, 245);
    mouth.quadTo(20, 265, 40, 245);
    s.line(mouth, 12);
}

void penguinArt(Sketch& s) {
    s.p.translate(0, -15);
    const QColor coat{0x3d, 0x4a, 0x6e}, orange{0xff, 0xa9, 0x4d};
    for (const qreal side : {-1.0, 1.0}) {
        s.body(ellipse(P(side * 105, 355), 80, 36), orange, false);
        s.body(rotated(ellipse(P(side * 265, 90), 70, 160), side * -24, P(side * 265, 90)), coat, false);
    }
    const QPainterPath bodyPath = ellipse(P(0, 40), 275, 325);
    s.body(bodyPath, coat);
    s.p.save();
    s.p.setClipPath(bodyPath);
    s.fill(blob({P(0, -150), P(150, -210), P(215, -60), P(210, 180), P(0, 345), P(-210, 180), P(-215, -60),
                 P(-150, -210)}),
           QColor(0xfb, 0xfc, 0xff));
    s.p.restore();
    s.outline(bodyPath);
    s.face(P(0, -70), 130, Face::Eyes);
    s.flat(rounded(polygon({P(-40, -50), P(40, -50), P(0, -10)}), 14), orange);
}

void iceCreamArt(Sketch& s) {
    s.p.scale(0.93, 0.93);
    s.p.translate(0, 15);
    const QPainterPath cone = rounded(polygon({P(-165, 40), P(165, 40), P(0, 385)}), 24);
    s.body(cone, QColor(0xf0, 0xac, 0x5a), false);
    s.p.save();
    s.p.setClipPath(cone);
    for (int i = -4; i <= 4; ++i) {
        QPainterPath a, b;
        a.moveTo(i * 80 - 200, 0);
        a.lineTo(i * 80 + 200, 420);
        b.moveTo(i * 80 + 200, 0);
        b.lineTo(i * 80 - 200, 420);
        s.line(a, 10, QColor(0xc9, 0x7d, 0x35));
        s.line(b, 10, QColor(0xc9, 0x7d, 0x35));
    }
    s.p.restore();
    s.outline(cone);
    s.body(blob({P(-215, 40), P(-230, -110), P(-110, -200), P(110, -200), P(230, -110), P(215, 40), P(150, 90),
                 P(90, 60), P(20, 130), P(-50, 70), P(-120, 100), P(-170, 60)}),
           QColor(0x8c, 0xe9, 0xb0));
    s.body(circle(P(0, -215), 165), QColor(0xff, 0xa8, 0xc5));
    s.face(P(0, -190), 105);
    QPainterPath stem;
    stem.moveTo(30, -400);
    stem.quadTo(60, -450, 110, -455);
    s.line(stem, 14);
    s.body(circle(P(25, -385), 48), QColor(0xfa, 0x52, 0x52));
}

void cherryArt(Sketch& s) {
    s.p.translate(0, 20);
    const QColor green{0x51, 0xcf, 0x66};
    for (const P from : {P(-150, 0), P(170, 40)}) {
        QPainterPath stem;
        stem.moveTo(from);
        stem.quadTo(from.x() * 0.3 + 20, -120, 40, -300);
        tube(s, stem, 20, QColor(0x8c, 0x6b, 0x3d));
    }
    s.body(leaf(P(40, -300), P(290, -330), 0.28), green, false);
    s.line([] { QPainterPath v; v.moveTo(70, -303); v.lineTo(240, -326); return v; }(), 9, QColor(0x2f, 0x9e, 0x44));
    for (const auto& [at, r] : {std::pair{P(-150, 140), 155.0}, std::pair{P(175, 175), 140.0}}) {
        s.body(circle(at, r), QColor(0xfa, 0x3e, 0x52));
        s.face(at + P(0, 20), r * 0.5);
    }
}

void lightningArt(Sketch& s) {
    s.body(rounded(polygon({P(30, -385), P(200, -385), P(80, -95), P(235, -95), P(-125, 385), P(-20, 45), P(-205, 45)}), 22),
           QColor(0xff, 0xd4, 0x3b));
    s.face(P(20, -10), 82);
    s.sparkle(P(-250, -230), 55, QColor(0xff, 0xf3, 0xbf));
    s.sparkle(P(270, 220), 42, QColor(0xff, 0xf3, 0xbf));
}

void moonArt(Sketch& s) {
    s.p.translate(30, 0);
    const QPainterPath crescent = circle(P(-20, 0), 345).subtracted(circle(P(140, -115), 285));
    s.body(crescent, QColor(0xff, 0xe0, 0x66));
    s.face(P(-185, 120), 105, Face::Sleepy);
    s.sparkle(P(190, -20), 60, QColor(0xff, 0xf3, 0xbf));
    s.sparkle(P(80, 150), 36, QColor(0xff, 0xf3, 0xbf));
}

void strawberryArt(Sketch& s) {
    s.p.translate(0, 10);
    const QPainterPath berry = blob({P(0, -230), P(200, -265), P(320, -145), P(300, 60), P(180, 250), P(0, 365),
                                     P(-180, 250), P(-300, 60), P(-320, -145), P(-200, -265)});
    s.body(berry, QColor(0xff, 0x4d, 0x5e));
    s.p.save();
    s.p.setClipPath(berry);
    for (int row = 0; row < 6; ++row)
        for (int col = -4; col <= 4; ++col) {
            const P at(col * 120 + (row % 2) * 60, -150 + row * 95);
            if (std::abs(at.x()) < 150 && at.y() > -40 && at.y() < 130) continue;   // the face
            s.fill(ellipse(at, 11, 17), QColor(0xff, 0xe0, 0x66));
        }
    s.p.restore();
    s.face(P(0, 40), 135);
    QTransform flatten;
    flatten.translate(0, -255);
    flatten.scale(1, 0.55);
    s.body(rounded(flatten.map(star(P(0, 0), 200, 80, 6, 30)), 18), QColor(0x51, 0xcf, 0x66), false);
    s.body(capsule(P(0, -270), P(20, -360), 22), QColor(0x2f, 0x9e, 0x44), false);
}

void snailArt(Sketch& s) {
    const QColor skin{0xff, 0xc7, 0x8f};
    for (const auto& [from, to] : {std::pair{P(-290, 60), P(-335, -120)}, std::pair{P(-215, 60), P(-190, -130)}}) {
        QPainterPath stalk;
        stalk.moveTo(from);
        stalk.lineTo(to);
        tube(s, stalk, 30, skin);
        s.body(circle(to, 34), skin, false);
    }
    s.body(blob({P(-330, 300), P(-355, 150), P(-290, 30), P(-190, 50), P(-160, 200), P(100, 235), P(350, 270),
                 P(330, 330), P(0, 340), P(-250, 340)}),
           skin);
    s.face(P(-255, 165), 80);
    const QPainterPath shell = circle(P(95, 40), 235);
    s.body(shell, QColor(0xcc, 0x5d, 0xe8));
    QPainterPath spiral;
    for (int i = 0; i <= 120; ++i) {
        const qreal a = i * 6 * kDeg;
        const qreal r = 18 + i * 1.45;
        const P at = P(95, 40) + P(std::cos(a) * r, std::sin(a) * r);
        if (i == 0) spiral.moveTo(at);
        else spiral.lineTo(at);
    }
    s.line(spiral, 18);
}

void octopusArt(Sketch& s) {
    s.p.translate(0, 20);
    const QColor pink{0xff, 0x87, 0x87};
    for (int i = 0; i < 6; ++i) {
        const qreal x = -225 + i * 90;
        const qreal side = x < 0 ? -1 : 1;
        QPainterPath arm;
        arm.moveTo(x * 0.8, 40);
        arm.cubicTo(x * 0.9, 180, x * 1.35, 230, x * 1.2 + side * 20, 310);
        arm.quadTo(x * 1.2 + side * 60, 360, x * 1.2 + side * 90, 310);
        tube(s, arm, 70, pink);
    }
    const QPainterPath head = blob({P(0, -370), P(215, -300), P(285, -80), P(225, 110), P(0, 140), P(-225, 110),
                                    P(-285, -80), P(-215, -300)});
    s.body(head, pink);
    s.face(P(0, -60), 130);
}

void beeArt(Sketch& s) {
    s.p.translate(0, 40);
    const QColor wing{0xd8, 0xef, 0xff};
    s.body(rotated(ellipse(P(-60, -240), 105, 150), -22, P(-60, -240)), wing, false);
    s.body(rotated(ellipse(P(120, -225), 100, 140), 24, P(120, -225)), wing, false);
    s.body(rounded(polygon({P(290, 20), P(385, 60), P(290, 100)}), 10), Palette::ink, false);
    for (const P tip : {P(-260, -320), P(-120, -340)}) {
        QPainterPath antenna;
        antenna.moveTo(tip.x() * 0.6, -160);
        antenna.quadTo(tip.x() * 0.8, -260, tip.x(), tip.y());
        s.line(antenna, 16);
        s.flat(circle(tip, 26), Palette::ink);
    }
    const QPainterPath bodyPath = ellipse(P(0, 60), 325, 245);
    s.body(bodyPath, QColor(0xff, 0xd4, 0x3b));
    s.p.save();
    s.p.setClipPath(bodyPath);
    for (const qreal x : {30.0, 175.0})
        s.fill(QPainterPath(rounded(polygon({P(x, -220), P(x + 70, -220), P(x + 90, 320), P(x + 10, 320)}), 10)),
               Palette::ink);
    s.p.restore();
    s.gloss(bodyPath);
    s.outline(bodyPath);
    s.face(P(-160, 70), 110);
}

void frogArt(Sketch& s) {
    const QColor green{0x69, 0xdb, 0x7c};
    for (const qreal side : {-1.0, 1.0}) s.body(circle(P(side * 175, -175), 115), green, false);
    const QPainterPath head = blob({P(-330, 110), P(-300, -70), P(-150, -150), P(0, -160), P(150, -150), P(300, -70),
                                    P(330, 110), P(220, 265), P(0, 305), P(-220, 265)});
    s.body(head, green);
    for (const qreal side : {-1.0, 1.0}) {
        s.flat(circle(P(side * 175, -180), 72), Palette::white);
        s.fill(ellipse(P(side * 175, -170), 34, 42), Palette::ink);
        s.fill(circle(P(side * 175 - 12, -186), 13), Palette::white);
    }
    s.blush(P(0, 40), 230);
    QPainterPath mouth;
    mouth.moveTo(-160, 70);
    mouth.quadTo(0, 200, 160, 70);
    s.line(mouth, 18);
    s.fill(ellipse(P(-40, -40), 10, 7), QColor(0x2f, 0x9e, 0x44));
    s.fill(ellipse(P(40, -40), 10, 7), QColor(0x2f, 0x9e, 0x44));
}

void sushiArt(Sketch& s) {
    s.p.translate(0, 20);
    const QPainterPath rice = roundRect(QRectF(-335, -50, 670, 320), 150);
    s.body(rice, QColor(0xff, 0xfb, 0xf2));
    s.p.save();
    s.p.setClipPath(rice);
    for (const P at : {P(-250, 120), P(-200, 220), P(240, 130), P(190, 225), P(-120, 240), P(110, 245)}) {
        QPainterPath grain;
        grain.moveTo(at);
        grain.quadTo(at + P(15, -12), at + P(32, -4));
        s.line(grain, 9, QColor(0xcf, 0xc6, 0xbd));
    }
    s.p.restore();
    const QPainterPath fish = blob({P(-365, -40), P(-255, -175), P(0, -215), P(255, -180), P(365, -70), P(300, 25),
                                    P(0, 40), P(-300, 25)});
    s.body(fish, QColor(0xff, 0x8c, 0x5a));
    s.p.save();
    s.p.setClipPath(fish);
    for (const qreal x : {-220.0, -80.0, 60.0, 200.0}) {
        QPainterPath stripe;
        stripe.moveTo(x - 50, -230);
        stripe.quadTo(x + 40, -100, x - 10, 50);
        s.line(stripe, 18, QColor(0xff, 0xe3, 0xd6));
    }
    s.p.restore();
    s.outline(fish);
    s.face(P(0, 145), 110);
}

void crownArt(Sketch& s) {
    s.p.translate(0, 15);
    const QColor gold{0xff, 0xd4, 0x3b};
    for (const P tip : {P(-345, -180), P(0, -275), P(345, -180)}) s.body(circle(tip, 42), gold, false);
    s.body(rounded(polygon({P(-320, 250), P(-345, -150), P(-170, 10), P(0, -240), P(170, 10), P(345, -150), P(320, 250)}), 26),
           gold);
    s.body(roundRect(QRectF(-345, 150, 690, 125), 36), QColor(0xfa, 0xb0, 0x05), false);
    s.body(circle(P(0, 212), 44), QColor(0xfa, 0x52, 0x52));
    s.body(rotated(roundRect(QRectF(-235, 180, 62, 62), 10), 45, P(-204, 211)), QColor(0x4d, 0xab, 0xf7));
    s.body(rotated(roundRect(QRectF(173, 180, 62, 62), 10), 45, P(204, 211)), QColor(0x51, 0xcf, 0x66));
    s.face(P(0, 40), 110);
}

void controllerArt(Sketch& s) {
    s.p.translate(0, -20);
    const QPainterPath pad = blob({P(-290, -180), P(0, -160), P(290, -180), P(375, 40), P(345, 230), P(235, 250),
                                   P(125, 130), P(-125, 130), P(-235, 250), P(-345, 230), P(-375, 40)});
    s.body(pad, QColor(0xb1, 0x97, 0xfc));
    const QColor dark{0x4a, 0x3a, 0x5c};
    s.flat(roundRect(QRectF(-262, -45, 150, 50), 14).united(roundRect(QRectF(-212, -95, 50, 150), 14)).simplified(), dark);
    for (const auto& [at, colour] : {std::pair{P(215, -85), QColor(0xff, 0xd4, 0x3b)}, std::pair{P(285, -20), QColor(0xff, 0x6b, 0x8a)},
                                     std::pair{P(145, -20), QColor(0x4d, 0xab, 0xf7)}, std::pair{P(215, 45), QColor(0x69, 0xdb, 0x7c)}})
        s.body(circle(at, 34), colour, false);
    s.face(P(0, -20), 78);
}

void plantPotArt(Sketch& s) {
    const QColor greens[] = {{0x51, 0xcf, 0x66}, {0x40, 0xc0, 0x57}, {0x69, 0xdb, 0x7c}};
    const std::pair<qreal, qreal> leaves[] = {{-148, 300}, {-32, 300}, {-118, 370}, {-62, 370}, {-90, 395}};
    for (int i = 0; i < 5; ++i) {
        const auto [deg, length] = leaves[i];
        const P base(0, 20);
        const P tip = base + P(std::cos(deg * kDeg) * length, std::sin(deg * kDeg) * length);
        s.body(leaf(base, tip, 0.3), greens[i % 3], false);
        QPainterPath vein;
        vein.moveTo(base + (tip - base) * 0.2);
        vein.lineTo(base + (tip - base) * 0.8);
        s.line(vein, 9, QColor(0x2f, 0x9e, 0x44));
    }
    s.body(rounded(polygon({P(-195, 80), P(195, 80), P(155, 375), P(-155, 375)}), 20), QColor(0xff, 0xa9, 0x94));
    s.body(roundRect(QRectF(-235, 20, 470, 100), 36), QColor(0xff, 0xbf, 0xae), false);
    s.face(P(0, 225), 100);
}

void paperPlaneArt(Sketch& s) {
    s.p.translate(10, 15);
    s.p.scale(1.06, 1.06);
    QPainterPath trail;
    trail.moveTo(-380, 330);
    trail.cubicTo(-200, 330, -320, 140, -210, 120);
    trail.cubicTo(-120, 105, -140, 220, -60, 130);
    s.p.save();
    s.p.setPen(QPen(Palette::ink, 16, Qt::CustomDashLine, Qt::RoundCap));
    QPen pen = s.p.pen();
    pen.setDashPattern({2.2, 2.4});
    s.p.setPen(pen);
    s.p.drawPath(trail);
    s.p.restore();
    s.body(polygon({P(-60, 80), P(370, -290), P(-10, 250)}), QColor(0xc5, 0xd3, 0xf7), false);
    s.body(polygon({P(-340, -30), P(370, -290), P(-60, 80)}), QColor(0xf8, 0xf9, 0xff));
    s.body(polygon({P(-60, 80), P(370, -290), P(-120, 160)}), QColor(0xe0, 0xe7, 0xff), false);
    s.face(P(-80, 0), 72, Face::Joy);
}

}  // namespace

std::vector<PackArt> popularArt() {
    return {
        {"rubber_duck", "Rubber Duck", "Cute", {}, {}, rubberDuckArt},
        {"avocado", "Avocado", "Food", {}, {}, avocadoArt},
        {"ghost", "Ghost", "Spooky", {}, {}, ghostArt},
        {"donut", "Moonbean Donut", "Food", "https://quillory.app", "Moonbean Coffee", donutArt},
        {"planet", "Planet", "Space", "https://en.wikipedia.org/wiki/Saturn", {}, planetArt},
        {"mushroom", "Mushroom", "Nature", {}, {}, mushroomArt},
        {"taco", "Taco", "Food", {}, {}, tacoArt},
        {"whale", "Whale", "Animals", "https://en.wikipedia.org/wiki/Whale", {}, whaleArt},
        {"fox", "Fox", "Animals", {}, {}, foxArt},
        {"penguin", "Penguin", "Animals", {}, {}, penguinArt},
        {"ice_cream", "Ice Cream", "Food", {}, {}, iceCreamArt},
        {"cherry", "Cherries", "Food", {}, {}, cherryArt},
        {"lightning", "Lightning Bolt", {}, {}, {}, lightningArt},
        {"moon", "Moon", "Space", {}, {}, moonArt},
        {"strawberry", "Strawberry", "Food", {}, {}, strawberryArt},
        {"snail", "Snail", "Nature", {}, {}, snailArt},
        {"octopus", "Octopus", "Animals", {}, {}, octopusArt},
        {"bee", "Bee", "Nature", "https://en.wikipedia.org/wiki/Bee", {}, beeArt},
        {"frog", "Frog", "Animals", {}, {}, frogArt},
        {"sushi", "Sushi", "Food", {}, {}, sushiArt},
        {"crown", "Crown", {}, {}, {}, crownArt},
        {"controller", "Game Controller", {}, {}, {}, controllerArt},
        {"plant_pot", "Potted Plant", "Nature", {}, {}, plantPotArt},
        {"paper_plane", "Paper Plane", {}, "https://quillory.app", {}, paperPlaneArt},
    };
}
