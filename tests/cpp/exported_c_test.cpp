// The exported C interface as an outside caller sees it: the shared
// library opened at run time, its routines and variables found by name and
// called by reference, and its own symbols bound to its own definitions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "search/state.h"
#include "support/problem.h"
#include "support/raw_request.h"

using namespace dulmet_test;

namespace {
// Loads the shared library once for the whole suite and reaches its routines and variables through
// dlsym, cast to the type each test names. One test resolves the full name table and another
// compares that table with the linker's export list, which needs no loaded library. The others
// store through references to the exported state, then call routines through pointers. The test
// program holds a second, statically linked copy under dulmet::, so tests must keep track of which
// copy they touch. The library's variables keep their values from one test to the next.
class SharedLibrary : public ::testing::Test {
 protected:
  // RTLD_NOW resolves every function reference at load, so an unresolved one fails here instead of
  // at its first call. RTLD_LOCAL keeps the library's names out of the lookups of libraries loaded
  // later.
  static void SetUpTestSuite() { handle_ = dlopen(DULMET_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // A fatal failure here skips the test body. Without it a null handle would reach dlsym, which
  // glibc takes as the default search order, and the program's own copy could be found instead.
  void SetUp() override { ASSERT_NE(handle_, nullptr) << dlerror(); }

  static void* address(const char* name) { return dlsym(handle_, name); }
  template <class T>
  static T& variable(const char* name) {
    // The symbol is the variable's own address, so a pointer variable is asked for with T = int*
    // and the reference can be reseated. T must match the library's definition, since nothing
    // checks it.
    return *static_cast<T*>(address(name));
  }
  template <class F>
  static F routine(const char* name) {
    // POSIX lets dlsym's object pointer be converted to a function pointer. F must match the
    // routine's real signature.
    return reinterpret_cast<F>(address(name));
  }

  // Static because the suite hooks are static and googletest builds a new fixture object for each
  // test.
  static void* handle_;
};
void* SharedLibrary::handle_ = nullptr;

// The library's interface: every routine and search-state variable, by
// its C name.
const char* const kInterfaceNames[] = {
    // entry, driver, tree record
    "mainfunction", "opttree", "computemaxtree", "transposecopymaxsizetree", "transposecopymaxsizetreex",
    // measures
    "getheterogeneity", "getsse", "getmisclassification", "getexpectedrisk", "getclassfreq",
    "calculateriska", "veryhomogeneous",
    // splits
    "getminmaxmspace", "getvalidsplitany", "getvalidsplit", "getvalidsplitcat", "maxnnodes",
    "maxnleaves", "qsortobjindex", "setupvalidnextsplit", "getvalidnextsplit",
    // searches and the heap
    "optmaxdepthtree", "optmaxdepthtreet", "optmaxdepthtreesortp", "optmaxdepthtreetsortp",
    "optmaxdepthtreeall", "optmaxdepthtreetall", "getoptmaxdepthtreebound", "optmaxsizetree",
    "optmaxsizetreet", "optmaxsizetreebb", "optmaxsizetreeall", "optmaxsizetreealltest",
    "optmaxsizetreetall", "setuplevel2heap", "deletelevel2heap",
    // hooks and labels
    "echoinput", "setupcallbacks", "writeheap2allocation", "outputprogress", "isinterrupted",
    "getexternheterogeneity", "outputalgorithmdetailsx", "closecallbacks", "outputprogresss",
    "outputprogressp", "outputalgorithmdetails", "writeinterruptwarning", "writeheader",
    "warning", "getexternveryhomogeneous", "getalgotypestr", "getmeasurestr",
    "getmeasurecalculationstr",
    // timer
    "inittimer", "settimer", "gettimer", "getelapsedtime", "getspecifiedelapsedtime",
    "writedateandtime", "writetimefor", "writeelapsedtimefor", "writespecifiedtimefor",
    "writespecifiedelapsedtimefor", "total", "lasttimea", "lasttimeb", "starttimea", "starttimeb",
    // search state
    "nobs", "npred", "ndep", "measure", "callback", "minnodesize", "lookaheaddepth", "goutunit",
    "maxlevel", "maxilevel", "minh", "boundh", "maxmaxyi", "ntotclass", "ntotlcells", "normmss",
    "normrisk", "nn", "ns", "nst", "nr", "depth", "nnl", "path", "mspace", "predtype", "ncatx",
    "yr", "yi", "maxyi", "prior", "lossm", "classfreqy", "pp", "maxs", "level2heap",
};
}  // namespace

TEST_F(SharedLibrary, ExportsEveryRoutineAndStateVariableByName) {
  for (const char* name : kInterfaceNames) EXPECT_NE(address(name), nullptr) << name;
}

// The linker's export list of both builds names the interface and nothing
// else.
TEST(ExportList, NamesExactlyTheInterface) {
  std::ifstream list(DULMET_EXPORT_LIST);
  ASSERT_TRUE(list) << DULMET_EXPORT_LIST;
  std::set<std::string> listed;
  for (std::string line; std::getline(list, line);) {
    // Without a '#', find gives npos and substr keeps the whole line; a line that starts with '#'
    // becomes empty and yields no name.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string name;
    if (words >> name) {
      // The set would swallow a repeated name, so the insert result is checked here.
      EXPECT_TRUE(listed.insert(name).second) << name << " listed twice";
    }
  }
  EXPECT_EQ(listed, std::set<std::string>(std::begin(kInterfaceNames), std::end(kInterfaceNames)));
}

TEST_F(SharedLibrary, RoutinesCalledByReference) {
  using Ranges = void (*)(const int*, const int*, int*, int*);
  using SplitAny = int (*)(const int*, const int*, const int*, const int*, int*, int*, int*, int*);
  using Leaves = int (*)(const int*);
  using Heterogeneity = double (*)(const int*, const int*);
  using Risk = double (*)(const int*, const int*, const double*, const double*, const int*);

  // The library's own search state, set through its exported names.
  std::vector<int> space = {3, 3, 5, 8, /* categorical */ 1, 2, 3, 1}, kinds = {0, 1}, cats = {0, 3};
  std::vector<double> response = {1, 2, 3, 4};
  variable<int>("nobs") = 4;
  variable<int>("npred") = 2;
  variable<int>("ndep") = 1;
  variable<int>("measure") = 0;
  variable<int>("callback") = 0;
  // The library is handed bare pointers, so these vectors must outlive the calls below. Values lie
  // predictor by predictor: four for the ordered one, then four for the categorical one.
  variable<int*>("mspace") = space.data();
  variable<int*>("predtype") = kinds.data();
  variable<int*>("ncatx") = cats.data();
  variable<double*>("yr") = response.data();

  const std::vector<int> node = {1, 2, 3, 4};
  const int n = 4;
  int minm[2] = {0, 0}, maxm[2] = {0, 0};
  routine<Ranges>("getminmaxmspace")(&n, node.data(), minm, maxm);
  EXPECT_EQ(minm[0], 3);
  EXPECT_EQ(maxm[0], 8);
  EXPECT_EQ(minm[1], 1);
  EXPECT_EQ(maxm[1], 4);

  int left[4], right[4], nl = 0, nr = 0;
  const int ordered = 1, categorical = 2, five = 5, three = 3;
  // Values 3, 3 and 5 go left, so a value equal to the split stays left; only observation 4, with
  // 8, goes right. Observations and predictors count from 1.
  EXPECT_TRUE(routine<SplitAny>("getvalidsplitany")(&five, &ordered, &n, node.data(), &nl, left, &nr, right));
  EXPECT_EQ(nl, 3);
  EXPECT_EQ(right[0], 4);
  EXPECT_TRUE(routine<SplitAny>("getvalidsplitany")(&three, &categorical, &n, node.data(), &nl, left, &nr, right));
  // Category 3 alone goes right. Read as a threshold, the split value 3 would have sent all four
  // observations left. Only the first nl entries of left are compared.
  EXPECT_EQ(std::vector<int>(left, left + nl), (std::vector<int>{1, 2, 4}));

  // The mean is 2.5, so the squares add up to 2.25 + 0.25 + 0.25 + 2.25 = 5.
  EXPECT_EQ(routine<Heterogeneity>("getheterogeneity")(&n, node.data()), 5.0);
  EXPECT_EQ(routine<Leaves>("maxnleaves")(&three), 4);

  // w = (0.375, 0.125), S = 0.5, p = (0.75, 0.25); the best class loses 0.25.
  const int K = 2, f[2] = {3, 1}, N[2] = {4, 4};
  const double prior[2] = {0.5, 0.5}, loss[4] = {0, 1, 1, 0};
  // The result is S times that loss, 0.5 * 0.25. These fractions are exact in binary, so the
  // comparison needs no tolerance.
  EXPECT_EQ(routine<Risk>("calculateriska")(&K, f, prior, loss, N), 0.125);

  // The vectors die with this test while the library stays loaded, so its pointers are cleared
  // first.
  variable<int*>("mspace") = nullptr;
  variable<int*>("predtype") = nullptr;
  variable<int*>("ncatx") = nullptr;
  variable<double*>("yr") = nullptr;
  EXPECT_EQ(dulmet::mspace, nullptr) << "the caller's own state was written";
}

// The test program exports the same names (it links the library
// statically), yet each copy of the library keeps to its own variables.
TEST_F(SharedLibrary, BindsToItsOwnSymbols) {
  int& shared_nn = variable<int>("nn");
  int& shared_depth = variable<int>("depth");
  ASSERT_NE(&shared_nn, &dulmet::nn);
  ASSERT_NE(&shared_depth, &dulmet::depth);
  DataRecipe layout;
  layout.nobs = 6;
  Options o;
  o.algotype = 3;

  // Each copy gets its own nonzero marker, so a write to either one shows.
  dulmet::nn = dulmet::depth = 12345;
  shared_nn = shared_depth = 777;
  RawRequest through_shared(make_data(1, layout), o);
  through_shared.call(routine<MainFunction>("mainfunction"));
  EXPECT_EQ(through_shared.status, 45);
  // Zero in place of 777 shows that the call wrote the library's own variables; had its references
  // been bound to the program's copy, 12345 would have been overwritten instead.
  EXPECT_EQ(shared_nn, 0);
  EXPECT_EQ(shared_depth, 0);
  EXPECT_EQ(dulmet::nn, 12345);
  EXPECT_EQ(dulmet::depth, 12345);

  // The first call zeroed these, so the marker is set again before the roles are swapped.
  shared_nn = shared_depth = 777;
  RawRequest through_static(make_data(1, layout), o);
  through_static.call();
  EXPECT_EQ(through_static.status, 45);
  EXPECT_EQ(dulmet::nn, 0);
  EXPECT_EQ(dulmet::depth, 0);
  EXPECT_EQ(shared_nn, 777);
  EXPECT_EQ(shared_depth, 777);
}
