#include <gtest/gtest.h>

#include "register/register_location.h"

namespace morbelt {
namespace {

struct LocationCase {
    const char* location;
    bool server;
    const char* shown; // without its password
};

TEST(RegisterLocation, ServersAreToldFromFilesAndShownWithoutPassword) {
    const LocationCase cases[] = {
        {"history.db", false, "history.db"},
        {"/var/lib/morbelt/history.db", false, "/var/lib/morbelt/history.db"},
        {"./host=a.db", false, "./host=a.db"},
        {"C:\\Lab\\a=b.db", false, "C:\\Lab\\a=b.db"},
        {"Host=a.db", false, "Host=a.db"},
        {"postgresql://register.lab.local/morbelt?user=station3", true,
         "postgresql://register.lab.local/morbelt?user=station3"},
        {"postgres://station3:s3cr%40t@register.lab.local:5433/morbelt", true,
         "postgres://station3@register.lab.local:5433/morbelt"},
        {"postgresql://station3:p@ss@host/db", true, "postgresql://station3@host/db"},
        {"postgresql://host/db?user=s&password=s3cret&sslmode=require", true,
         "postgresql://host/db?user=s&sslmode=require"},
        {"postgresql://host/db?pass%77ord=s3cret", true, "postgresql://host/db"},
        {"postgresql://host/db?password=s3cret#x", true, "postgresql://host/db#x"},
        {"host=register.lab.local dbname=morbelt", true, "host=register.lab.local dbname=morbelt"},
        {"  dbname = morbelt password=s3cret user=a", true, "  dbname = morbelt user=a"},
        {"password='s3 cr\\'et' host=h", true, "host=h"},
        {"host=h password = s3cret", true, "host=h"},
        {"host=h password=s3\\ cret port=5", true, "host=h port=5"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(is_server_location(c.location), c.server) << c.location;
        const std::string shown = location_without_password(c.location);
        EXPECT_EQ(shown, c.shown) << c.location;
        EXPECT_EQ(shown.find("s3"), std::string::npos) << c.location;
    }
}

} // namespace
} // namespace morbelt
