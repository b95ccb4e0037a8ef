// Failures armed through the host API, as the modules' error paths meet them.
#include <gtest/gtest.h>

#include <functional>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "host_api.h"
#include "native_window.h"
#include "native_window/external_window.h"

namespace {

class FaultInjection : public ::testing::Test {
protected:
    // The fixture owns the single reference from Create. Each test must give back the references
    // it takes itself, so that the one dropped in TearDown is the last.
    void SetUp() override { window_ = NativeWindow::Create(4, 4); }
    void TearDown() override
    {
        // A fault that was armed but never met would otherwise stay armed and fail a call in a
        // later test.
        zorb_clear_faults();
        window_->Unreference();
    }

    NativeWindow *window_ = nullptr;
};

TEST_F(FaultInjection, FailsExactlyTheNextCallOfTheNamedFunction)
{
    OH_NativeXComponent *component = zorb_xcomponent_create("faulty", 4, 4);
    char id[OH_XCOMPONENT_ID_LEN_MAX + 1];
    // Capacity going in, length coming out. The armed failure returns before size is touched, so
    // the second call still finds the full capacity.
    uint64_t size = sizeof(id);
    int32_t format = 0;
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    OH_NativeXComponent_Callback callbacks{};
    struct Case {
        const char *function;
        // Runs the function once and undoes its effect when it succeeds, so that every case leaves
        // the window as it found it.
        std::function<bool()> succeeds;
    };
    const Case cases[] = {
        {"OH_NativeXComponent_GetXComponentId",
         [&] { return OH_NativeXComponent_GetXComponentId(component, id, &size) == 0; }},
        {"OH_NativeXComponent_RegisterCallback",
         [&] { return OH_NativeXComponent_RegisterCallback(component, &callbacks) == 0; }},
        {"OH_NativeWindow_NativeWindowHandleOpt",
         [&] { return OH_NativeWindow_NativeWindowHandleOpt(window_, GET_FORMAT, &format) == 0; }},
        {"OH_NativeWindow_NativeObjectReference",
         [&] {
             if (OH_NativeWindow_NativeObjectReference(window_) != 0) {
                 return false;
             }
             // Balances the reference just taken; the failed call took none and so returns before
             // this.
             window_->Unreference();
             return true;
         }},
        {"OH_NativeWindow_NativeWindowRequestBuffer",
         [&] {
             bool ok = OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) == 0;
             // The abort runs only after a successful request, since a failed one hands out no
             // buffer. It also returns the buffer to the window.
             return ok && OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        // Armed once, called twice: the first call uses up the failure and the second must go
        // through normally.
        ASSERT_EQ(zorb_fail_next(c.function), 0);
        EXPECT_FALSE(c.succeeds());
        EXPECT_TRUE(c.succeeds());
    }
}

TEST_F(FaultInjection, AFailedFlushStillTakesTheBufferBackAndShowsNothing)
{
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence), 0);
    ASSERT_EQ(zorb_fail_next("OH_NativeWindow_NativeWindowFlushBuffer"), 0);
    EXPECT_EQ(OH_NativeWindow_NativeWindowFlushBuffer(window_, buffer, fence, Region{nullptr, 0}), -1);
    // The buffer went back with the failed flush, so there is nothing left to abort. A producer
    // must not hand it in again after a flush error.
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), -1);
    EXPECT_EQ(window_->FlushCount(), 0u);
}

TEST_F(FaultInjection, ArmingTwiceFailsTwoCallsAndClearingDisarms)
{
    OHNativeWindowBuffer *buffer = nullptr;
    ASSERT_EQ(zorb_fail_next("OH_NativeWindow_GetBufferHandleFromNative"), 0);
    ASSERT_EQ(zorb_fail_next("OH_NativeWindow_GetBufferHandleFromNative"), 0);
    int fence = 0;
    // Succeeds with two faults pending, because a fault waits for the function it names and no
    // other call uses it up.
    ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence), 0);
    EXPECT_EQ(OH_NativeWindow_GetBufferHandleFromNative(buffer), nullptr);
    EXPECT_EQ(OH_NativeWindow_GetBufferHandleFromNative(buffer), nullptr);
    EXPECT_NE(OH_NativeWindow_GetBufferHandleFromNative(buffer), nullptr);

    ASSERT_EQ(zorb_fail_next("OH_NativeWindow_NativeWindowAbortBuffer"), 0);
    // Drops the pending failure, so the abort below really runs and gives back the buffer
    // requested above.
    zorb_clear_faults();
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), 0);
}

TEST_F(FaultInjection, RefusesAFunctionThatCannotFail)
{
    for (const char *name : {"OH_LOG_Print", "OH_NativeWindow_NativeObjectUnreference", "OH_Nope", ""}) {
        SCOPED_TRACE(name);
        // The refusal tells a test at once that its name is wrong, where it would otherwise wait
        // for a failure that never comes.
        EXPECT_EQ(zorb_fail_next(name), -1);
    }
    EXPECT_EQ(zorb_fail_next(nullptr), -1);
}

}  // namespace
