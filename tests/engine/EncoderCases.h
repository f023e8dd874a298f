#pragma once
// Cases run against several encoders: encoderMakers<A, B>() gives a maker
// for each listed encoder class, and the checks below take one of them.
#include "EngineTestSupport.h"
#include "engine/job/PrintResult.h"
#include "engine/raster/Printer.h"
#include "engine/transport/Sender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tw::test {

using EncoderMaker = std::function<std::unique_ptr<Printer>(Sender *)>;

template <class... Encoders> std::vector<EncoderMaker> encoderMakers()
{
    return {[](Sender *s) -> std::unique_ptr<Printer> { return std::make_unique<Encoders>(s); }...};
}

// A page too wide for memory (the test's own page source, 400 million
// pixels wide): -4, nothing drawn, nothing sent.
template <class Page> void expectNoMemoryForPage(const EncoderMaker &make, Page &huge)
{
    CaptureSender sender;
    auto encoder = make(&sender);
    EXPECT_EQ(encoder->printerSendImage(&huge, huge.callback()), PrintResult::OutOfMemory);
    EXPECT_EQ(huge.draws, 0);
    EXPECT_TRUE(sender.data.isEmpty());
}

} // namespace tw::test
