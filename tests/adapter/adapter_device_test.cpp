// The device behind a port, read from a sysfs tree the test lays out in a
// folder of its own as the kernel lays it out: /sys/class/tty/<tty>/device
// a link into /sys/devices, the driver a link, the USB device's attributes
// a few levels up.
#include "adapter/adapter_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "adapter/adapter_check.h"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root =
            fs::temp_directory_path() /
            ("varnok-sysfs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // A USB device with one interface; `node` is the tty's device directory
    // below the interface (empty: the interface itself, as cdc_acm has it).
    void AddUsbTty(const std::string& tty, const std::string& node, const std::string& driver,
                   const std::string& usbIds) {
        const fs::path usb = root / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        Write(usb / "idVendor", usbIds.substr(0, 4) + "\n");
        Write(usb / "idProduct", usbIds.substr(5, 4) + "\n");
        Write(usb / "manufacturer", "FTDI\n");
        Write(usb / "product", "FT232R USB UART\n");
        Write(usb / "serial", "A50285BI\n");
        fs::path device = usb / "1-2:1.0";
        if (!node.empty()) device /= node;
        fs::create_directories(device);
        fs::create_directories(root / "bus/usb-serial/drivers" / driver);
        fs::create_directory_symlink(root / "bus/usb-serial/drivers" / driver, device / "driver");
        fs::create_directories(root / "class/tty" / tty);
        fs::create_directory_symlink(fs::relative(device, root / "class/tty" / tty),
                                     root / "class/tty" / tty / "device");
        ttyDevice = device;
    }

    fs::path root;
    fs::path ttyDevice;
};

TEST_F(FakeSysfs, FtdiAdapterWithItsDefaultLatencyTimerGetsTheHint) {
    AddUsbTty("ttyUSB0", "ttyUSB0", "ftdi_sio", "0403:6001");
    Write(ttyDevice / "latency_timer", "16\n");
    for (const char* name : {"ttyUSB0", "/dev/ttyUSB0"}) {
        SCOPED_TRACE(name);
        const AdapterDevice device = ReadAdapterDevice(name, root.string());
        EXPECT_TRUE(device.known);
        EXPECT_EQ(device.driver, "ftdi_sio");
        EXPECT_EQ(device.vendorId, "0403");
        EXPECT_EQ(device.productId, "6001");
        EXPECT_EQ(device.manufacturer, "FTDI");
        EXPECT_EQ(device.product, "FT232R USB UART");
        EXPECT_EQ(device.serial, "A50285BI");
        ASSERT_TRUE(device.latencyMs.has_value());
        EXPECT_EQ(*device.latencyMs, 16);
        const std::string advice = LatencyAdvice(device);
        EXPECT_NE(advice.find("больше 2 мс"), std::string::npos) << advice;
        EXPECT_NE(
            advice.find("echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"),
            std::string::npos)
            << advice;
        const std::string text = AdapterCheckText(name, device, ProbeResult{});
        EXPECT_NE(text.find("Драйвер: ftdi_sio\nUSB: 0403:6001\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Серийный номер: A50285BI\nТаймер задержки: 16 мс\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(FakeSysfs, LatencyTimerAtTwoOrBelowNeedsNoHintAndStrangeStringsStayOneLine) {
    AddUsbTty("ttyUSB1", "ttyUSB1", "ftdi_sio", "0403:6001");
    Write(ttyDevice / "latency_timer", "2\n");
    // A device's own strings, with a control character and far too long.
    Write(ttyDevice.parent_path().parent_path() / "product",
          "Clone\x1b[2J" + std::string(300, 'x') + "\n");
    const AdapterDevice device = ReadAdapterDevice("ttyUSB1", root.string());
    EXPECT_EQ(device.product.substr(0, 9), "Clone [2J");
    EXPECT_EQ(device.product.size(), 128u);
    ASSERT_TRUE(device.latencyMs.has_value());
    EXPECT_EQ(*device.latencyMs, 2);
    EXPECT_TRUE(LatencyAdvice(device).empty());
}

TEST_F(FakeSysfs, CdcModemHasItsDriverOnTheInterfaceAndNoTimer) {
    AddUsbTty("ttyACM0", "", "cdc_acm", "2341:0043");
    const AdapterDevice device = ReadAdapterDevice("ttyACM0", root.string());
    EXPECT_TRUE(device.known);
    EXPECT_EQ(device.driver, "cdc_acm");
    EXPECT_EQ(device.vendorId, "2341");
    EXPECT_FALSE(device.latencyMs.has_value());
    const std::string text = AdapterCheckText("ttyACM0", device, ProbeResult{});
    EXPECT_NE(text.find("Таймер задержки: драйвер его не показывает"), std::string::npos);
}

// Names that lead nowhere in sysfs, or would lead out of the tty class:
// nothing is known and nothing outside the tree is read.
TEST_F(FakeSysfs, PortsWithoutDeviceAndStrayNamesAreUnknown) {
    AddUsbTty("ttyUSB0", "ttyUSB0", "ftdi_sio", "0403:6001");
    Write(root / "class/tty/tty0/latency_timer", "16\n");
    for (const char* name :
         {"pts/3", "ttyS4", "../class/tty/ttyUSB0", "/tmp/ttyUSB0", "", "tty0"}) {
        SCOPED_TRACE(name);
        const AdapterDevice device = ReadAdapterDevice(name, root.string());
        EXPECT_FALSE(device.known);
        EXPECT_FALSE(device.latencyMs.has_value());
    }
    EXPECT_FALSE(ReadAdapterDevice("ttyUSB0", (root / "missing").string()).known);
}

}  // namespace
}  // namespace varnok::test
