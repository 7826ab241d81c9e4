/*
 * Pins down what moc records about QSoundButtons and the state a new object starts in. The first
 * test reads only the static meta-object, so it needs no instance; the second builds objects
 * without a parent.
 */
#include "QSoundButtons.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>

namespace {

TEST(QSoundButtonsClass, IsKnownByNameWithTwoSlotsAndNoSignals)
{
    const QMetaObject& meta = QSoundButtons::staticMetaObject;
    EXPECT_STREQ(meta.className(), "QSoundButtons");
    EXPECT_EQ(meta.superClass(), &QObject::staticMetaObject);
    // Counts include what is inherited and an offset is where the class's own entries start, so
    // equal numbers mean that it adds none.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    EXPECT_EQ(meta.enumeratorCount(), meta.enumeratorOffset());
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);

    // In the order of declaration: index offset + i must find play first, then stop.
    const char* const signatures[] = {"play(int)", "stop(int)"};
    for (int i = 0; i < 2; ++i) {
        const QMetaMethod slot = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(slot.methodSignature(), QByteArray(signatures[i]));
        EXPECT_EQ(slot.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(slot.access(), QMetaMethod::Public);
        EXPECT_EQ(slot.parameterNames(), QList<QByteArray>{QByteArray("button")});
        EXPECT_EQ(slot.returnType(), int(QMetaType::Void));
    }
}

TEST(QSoundButtonsClass, StartsWithoutParentAndWithEveryToggleOff)
{
    QSoundButtons buttons(nullptr);
    EXPECT_EQ(buttons.parent(), nullptr);
    EXPECT_TRUE(buttons.toggleStates.empty());
    EXPECT_STREQ(buttons.metaObject()->className(), "QSoundButtons");
    // The cast goes through the meta-object, not C++ RTTI.
    EXPECT_NE(qobject_cast<QSoundButtons*>(static_cast<QObject*>(&buttons)), nullptr);

    // A new object for the next run: toggles switched on before are off.
    buttons.toggleStates[3] = true;
    QSoundButtons next(nullptr);
    EXPECT_TRUE(next.toggleStates.empty());
}

} // namespace
