/*
 * Checks which observers a post reaches and when they stop hearing. A post is matched by name and,
 * if the observer gave one, by object, and the callbacks have run by the time post returns.
 * Removal works by token, either directly or when an ObserverToken goes out of scope.
 */
#include "Platform/NotificationCenter.h"

#include <gtest/gtest.h>

using Platform::Notification;
using Platform::NotificationCenter;
using Platform::ObserverToken;

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfo) {
    NotificationCenter center;
    int sender = 0;
    QVariantMap received;
    const void* receivedObject = nullptr;
    int calls = 0;
    center.addObserver("TagCreated", [&](const Notification& note) {
        ++calls;
        received = note.userInfo;
        receivedObject = note.object;
    });
    center.post("TagCreated", &sender, {{"dominance", 2}});
    center.post("OtherName", &sender);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(receivedObject, &sender);
    EXPECT_EQ(received.value("dominance").toInt(), 2);
}

TEST(NotificationCenter, ObjectFilterOnlyHearsItsObject) {
    NotificationCenter center;
    int mine = 0;
    int other = 0;
    int heard = 0;
    // The filter goes by address: both ints hold 0, yet only a post with &mine counts.
    center.addObserver("ZentuTagDataDidChange", &mine, [&](const Notification&) { ++heard; });
    center.post("ZentuTagDataDidChange", &other);
    center.post("ZentuTagDataDidChange", &mine);
    EXPECT_EQ(heard, 1);
}

TEST(NotificationCenter, TokensRemoveObserversEvenDuringDelivery) {
    NotificationCenter center;
    int first = 0;
    int second = 0;
    // Declared before the first observer so that its lambda can refer to it; the real token is
    // filled in before anything is posted.
    NotificationCenter::Token secondToken = 0;
    center.addObserver("Tick", [&](const Notification&) {
        ++first;
        center.removeObserver(secondToken); // removed before its turn: not told
    });
    secondToken = center.addObserver("Tick", [&](const Notification&) { ++second; });
    center.post("Tick");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    int scoped = 0;
    {
        ObserverToken token(center, center.addObserver("Tick", [&](const Notification&) { ++scoped; }));
        center.post("Tick");
    }
    // The scoped observer went at the closing brace, so its count stays 1. The first Tick observer
    // still runs and removes secondToken again, which must do no harm.
    center.post("Tick");
    EXPECT_EQ(scoped, 1);
}
