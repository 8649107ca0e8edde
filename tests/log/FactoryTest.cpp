// The three output factories: each makes its own channel and the same two
// log objects on a given channel.
#include "ErrorLog.h"
#include "FileFactory.h"
#include "FileIO.h"
#include "Log.h"
#include "NullFactory.h"
#include "OdsFactory.h"
#include "RecordingIO.h"
#include "TestDir.h"

namespace {

using namespace qxLogSys;

class LogFactories : public TempDirTest {};

TEST_F(LogFactories, EachMakesItsChannelAndTheSameLogObjects)
{
    // The two arrays run in parallel: the predicate at index i accepts the channel type that the
    // factory at index i makes, so a factory added to one needs its match at the same place in the
    // other.
    CRef<IOutputLogSystemFactory> factories[] = {
        CRef<IOutputLogSystemFactory>(new Null::COutputLogSystemFactory()),
        CRef<IOutputLogSystemFactory>(new Ods::COutputLogSystemFactory()),
        CRef<IOutputLogSystemFactory>(new File::COutputLogSystemFactory(false, m_dir.Path().c_str())),
    };
    bool (*isOwnChannel[])(ILogIO*) = {
        [](ILogIO* io) { return dynamic_cast<Null::COutputLogSystemFactory::CNullIO*>(io) != nullptr; },
        [](ILogIO* io) { return dynamic_cast<Ods::COutputLogSystemFactory::COutputDebugStringIO*>(io) != nullptr; },
        [](ILogIO* io) { return dynamic_cast<File::CFileIO*>(io) != nullptr; },
    };
    for (int i = 0; i < 3; ++i) {
        CRef<ILogIO> channel(factories[i]->CreateLogIO(L"FactoryTest"));
        ASSERT_TRUE(channel) << i;
        EXPECT_TRUE(isOwnChannel[i](channel.Get())) << i;

        bool destroyed = false;
        CRecordingIO* io = new CRecordingIO(&destroyed);
        // Both log objects get the same raw channel pointer and take a reference of their own.
        CRef<ILog> log(factories[i]->CreateLog(0x1234, io));
        CRef<ILog> errorLog(factories[i]->CreateErrorLog(io));
        // With the test's own reference gone, the two log objects alone keep the channel alive.
        // The raw io pointer stays valid until the second of them is reset.
        io->Release();
        ASSERT_NE(dynamic_cast<CLog*>(log.Get()), nullptr) << i;
        ASSERT_NE(dynamic_cast<CErrorLog*>(errorLog.Get()), nullptr) << i;
        EXPECT_EQ(log->GetThreadId(), 0x1234u);
        log->Write(L"a");
        errorLog->Write(L"b");
        // A record reaches the channel as three pieces, prefix, text and line end, so two records
        // make 6.
        EXPECT_EQ(io->pieces.size(), 6u) << "both write on the given channel";
        log.Reset();
        // The error log still holds the channel here, so dropping the trace log must not destroy
        // it.
        EXPECT_FALSE(destroyed);
        errorLog.Reset();
        EXPECT_TRUE(destroyed) << "the last holder released the channel";
    }
}

TEST(LogNullOutput, DiscardsEverything)
{
    Null::COutputLogSystemFactory::CNullIO* io = new Null::COutputLogSystemFactory::CNullIO();
    EXPECT_EQ(io->Lock(), 0);
    EXPECT_EQ(io->Write(L"text"), 0);
    EXPECT_EQ(io->WriteLine(L"text"), 0);
    io->Flush();
    EXPECT_EQ(io->Unlock(), 0);
    io->Release();
}

} // namespace
