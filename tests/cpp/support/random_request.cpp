/*
 * Builds random search requests from the caller's generator: predictor and response arrays,
 * options and a one-line description of the case. A request starts from a drawn shape, which
 * steers how predictors and responses are filled; options follow, and the depth is then lowered
 * until a rough work estimate fits a cap. That order is needed, because the options use the object
 * count and the estimate reads the filled predictors. Each draw advances the shared generator, so
 * adding, removing or moving one changes what the same seed gives afterwards; only step_response
 * seeds a generator of its own. Predictors and responses are stored column by column, nobs cells
 * each.
 */
#include "support/random_request.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace dulmet_test {
namespace {
// Both ends are included and lo must not exceed hi, which is why callers clamp computed upper ends
// with std::max. The standard leaves the distribution's algorithm to the library, so one seed can
// give different requests on different platforms.
int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

struct Shape {
  // Ordered predictors draw from 1..values and categorical ones from 1..categories.
  int nobs, npred, ncategorical, values, categories;
  int code_offset, code_step;  // ordered codes: offset + step * value
  bool duplicate_column, constant_column, mirrored;
};

Shape random_shape(std::mt19937& rng) {
  Shape s;
  s.nobs = chance(rng, 0.1) ? uniform(rng, 1, 4) : uniform(rng, 5, 36);
  s.npred = chance(rng, 0.05) ? 0 : uniform(rng, 1, 4);
  s.ncategorical = chance(rng, 0.3) ? uniform(rng, 0, s.npred) : 0;
  // Repeated entries weight the draw: 2 comes up two times in six, 40 once in six.
  const int values[] = {2, 2, 3, 5, 9, 40};
  s.values = values[uniform(rng, 0, 5)];
  s.categories = uniform(rng, 2, 5);
  // Codes far from 1 and spread apart: ranges wider than the node, negative codes.
  const int offsets[] = {0, 0, -1, -7, 1000, 2000000};
  s.code_offset = offsets[uniform(rng, 0, 5)];
  s.code_step = chance(rng, 0.2) ? 9973 : 1;
  // The size checks keep fill_predictors valid: it picks columns from 1..npred, an empty range
  // when there are no predictors.
  s.duplicate_column = s.npred >= 2 && chance(rng, 0.3);
  s.constant_column = s.npred >= 1 && chance(rng, 0.1);
  s.mirrored = s.nobs >= 4 && chance(rng, 0.25);
  return s;
}

// Works in passes whose order matters: plain values with their mirror, then offset and step, then
// the duplicate column, then the constant one. Each later pass overwrites what the earlier ones
// left.
void fill_predictors(std::mt19937& rng, const Shape& s, Data& d) {
  d.x.assign(static_cast<std::size_t>(d.nobs) * d.npred, 0.0);
  d.predtype.assign(d.npred, 0);
  for (int i = 1; i <= d.npred; ++i) {
    // Categorical predictors take the last columns: with npred 4 and ncategorical 1, only
    // predictor 4.
    const bool categorical = i > d.npred - s.ncategorical;
    d.predtype[i - 1] = categorical ? 1 : 0;
    const int top = categorical ? s.categories : s.values;
    for (int o = 1; o <= d.nobs; ++o) {
      // Drawn even where the mirror replaces it. Objects go upwards, so the twin is already
      // filled: with 6 objects and top 3, object 4 gets 4 minus object 1's value, turning 1 into
      // 3.
      int v = uniform(rng, 1, top);
      // The second half mirrors the first: every split has a twin of equal risk.
      if (s.mirrored && o > d.nobs / 2) v = top + 1 - static_cast<int>(d.xat(o - d.nobs / 2, i));
      d.xat(o, i) = v;
    }
  }
  // Kept apart from the loop above because the mirror needs plain values 1..top. Value 3 with
  // offset -7 and step 9973 becomes 29912. Categorical codes are left alone, since splits_per_node
  // uses the highest one as an exponent.
  for (int i = 1; i <= d.npred; ++i)
    if (d.predtype[i - 1] == 0 && !s.mirrored)
      for (int o = 1; o <= d.nobs; ++o) d.xat(o, i) = s.code_offset + s.code_step * d.xat(o, i);
  // Both columns may be the same one, and then nothing changes. The type is copied with the
  // values, so the number of categorical columns can end up different from ncategorical.
  if (s.duplicate_column) {
    const int from = uniform(rng, 1, d.npred), to = uniform(rng, 1, d.npred);
    d.predtype[to - 1] = d.predtype[from - 1];
    for (int o = 1; o <= d.nobs; ++o) d.xat(o, to) = d.xat(o, from);
  }
  // Can hit one of the duplicated pair, which then no longer matches. A categorical column gets
  // code 1, so it still holds a valid category.
  if (s.constant_column) {
    const int i = uniform(rng, 1, d.npred);
    for (int o = 1; o <= d.nobs; ++o) d.xat(o, i) = d.predtype[i - 1] == 1 ? 1 : s.code_offset;
  }
}

// Mirrored objects copy their twin's response, so the ties are exact.
int twin(const Shape& s, int nobs, int o) { return s.mirrored && o >= nobs / 2 ? o - nobs / 2 : -1; }

void fill_regression(std::mt19937& rng, const Shape& s, Data& d, std::string& kind) {
  const int style = uniform(rng, 0, 2);
  kind = style == 0 ? "spread" : style == 1 ? "few values" : "offset plus noise";
  // Near 1e8 doubles lie about 1.5e-8 apart, so noise of 1e-6 survives in the response. Its square
  // is near 1e16, where doubles lie 2 apart, so the noise is lost there.
  std::uniform_real_distribution<double> spread(-2.0, 5.0), noise(-1e-6, 1e-6);
  for (int k = 0; k < d.ndep; ++k)
    for (int o = 0; o < d.nobs; ++o) {
      double& y = d.y[static_cast<std::size_t>(k) * d.nobs + o];
      // The twin has a lower index, so its response is already written. With 7 objects the half is
      // 3: object 6 copies object 3, itself a copy of object 0.
      const int t = twin(s, d.nobs, o);
      if (t >= 0) y = d.y[static_cast<std::size_t>(k) * d.nobs + t];
      else if (style == 0) y = spread(rng);
      else if (style == 1) y = uniform(rng, 0, 2);
      else y = 1e8 + noise(rng);  // sums of squares round, often below zero
    }
}

void fill_classes(std::mt19937& rng, const Shape& s, int measure, Data& d, std::string& kind) {
  // At most half the objects, so the classes planted below all fit in the first half and survive
  // the mirror copy. Five objects allow 2 classes, a single object 1.
  const int K = std::min(uniform(rng, 2, 4), std::max(d.nobs / 2, 1));
  for (int k = 0; k < d.ndep; ++k) {
    double* column = d.y.data() + static_cast<std::size_t>(k) * d.nobs;
    for (int o = 0; o < d.nobs; ++o) {
      const int t = twin(s, d.nobs, o);
      column[o] = t >= 0 ? column[t] : uniform(rng, 1, K);
    }
    // Every class in every column, as the expected risk requires.
    for (int c = 1; c <= K && c <= d.nobs; ++c) column[(c - 1) % d.nobs] = c;
    // Planting classes overwrote rows of the first half, so the second half is copied again to
    // keep twins equal. With 8 objects and 4 classes, rows 0..3 hold 1..4 and rows 4..7 repeat
    // them.
    if (s.mirrored)
      for (int o = d.nobs / 2; o < d.nobs; ++o) column[o] = column[o - d.nobs / 2];
  }
  kind = std::to_string(K) + " classes";
  // Only measure 3 gets priors and losses; otherwise both vectors stay as they were.
  if (measure != 3) return;
  const bool plain_losses = chance(rng, 0.3);  // equal priors, unit losses: more ties
  if (plain_losses) kind += ", unit losses";
  std::uniform_real_distribution<double> p(0.1, 1.0), l(0.5, 3.0);
  // Each response column appends K priors and a K by K loss block with a zero diagonal, so two
  // columns of 3 classes give 6 priors and 18 losses. Drawn priors are not scaled to sum to 1.
  for (int k = 0; k < d.ndep; ++k) {
    for (int c = 0; c < K; ++c) d.prior.push_back(plain_losses ? 1.0 / K : p(rng));
    for (int j = 0; j < K; ++j)
      for (int c = 0; c < K; ++c) d.lossm.push_back(c == j ? 0.0 : plain_losses ? 1.0 : l(rng));
  }
}

// Splits a node of the data can try, summed over predictors.
double splits_per_node(const Data& d) {
  double splits = 0.0;
  for (int i = 1; i <= d.npred; ++i) {
    std::vector<double> column(d.x.begin() + (i - 1) * d.nobs, d.x.begin() + i * d.nobs);
    std::sort(column.begin(), column.end());
    const double distinct = static_cast<double>(std::unique(column.begin(), column.end()) - column.begin());
    // A categorical predictor counts half the subsets of its codes, as a subset and its complement
    // make the same split: highest code 5 gives 16. An ordered one has a cut between neighbouring
    // distinct values, so a constant column adds 0.
    splits += d.predtype[i - 1] == 1 ? std::pow(2.0, column.back()) / 2 : distinct - 1;
  }
  return splits;
}

// Nodes the exhaustive search visits, roughly: every split of a node opens
// two searches one level down, for as many levels as objects allow.
double estimated_work(const Data& d, const Options& o) {
  // A maxsize of 0 means no size limit here, so depth alone counts.
  int levels = (o.maxsize != 0 ? std::min(o.maxsize, o.maxdepth) : o.maxdepth) - 1;
  levels = std::min(levels, d.nobs - 1);
  const double budgets = o.maxsize != 0 ? o.maxsize : 1.0;
  // With 30 objects, maxdepth 4, maxsize 0 and 10 splits, levels is 3 and the estimate is 30 *
  // 20^2 * 10 = 120000. The clamps keep the exponent from going negative and the last factor at 1
  // or more.
  return d.nobs * std::pow(2.0 * splits_per_node(d) * budgets, std::max(levels - 1, 0)) *
         std::max(splits_per_node(d), 1.0);
}

Options random_options(std::mt19937& rng, int measure, int nobs) {
  Options o;
  o.measurecode = measure;
  o.algotype = uniform(rng, 0, 31);
  o.maxdepth = chance(rng, 0.15) ? uniform(rng, 6, 10) : uniform(rng, 1, 5);
  o.maxsize = chance(rng, 0.5) ? 0 : uniform(rng, 1, 8);
  // The range starts at 0, so a minimum node size of zero is tried too; the clamp keeps the range
  // valid below 3 objects.
  o.minnodesize = chance(rng, 0.6) ? 1 : uniform(rng, 0, std::max(nobs / 3, 1));
  const double minh[] = {0.0, 0.0, 0.0, 0.05, 0.2, 0.5};
  o.minh = minh[uniform(rng, 0, 5)];
  // The size searches start the root from this bound instead of its leaf risk.
  const double boundh[] = {1e300, 1e300, 1.7976931348623157e308, 4.0, 0.5};
  o.boundh = boundh[uniform(rng, 0, 4)];
  return o;
}
}  // namespace

// Draws one of the measures 0, 1 and 3, which decides between real-valued and class responses, and
// fills the result in place through references to its data and options.
RandomRequest random_request(std::mt19937& rng) {
  const double kWorkCap = 1e7;
  RandomRequest r;
  const int measures[] = {0, 1, 3};
  const int measure = measures[uniform(rng, 0, 2)];
  Shape s = random_shape(rng);
  Data& d = r.data;
  d.nobs = s.nobs;
  d.npred = s.npred;
  d.ndep = chance(rng, 0.2) ? 2 : 1;
  fill_predictors(rng, s, d);
  d.y.assign(static_cast<std::size_t>(d.nobs) * d.ndep, 0.0);
  std::string kind;
  if (measure == 0) fill_regression(rng, s, d, kind);
  else fill_classes(rng, s, measure, d, kind);
  r.options = random_options(rng, measure, d.nobs);
  // Too much work for a quick test: fewer levels until it fits.
  while (r.options.maxdepth > 1 && estimated_work(d, r.options) > kWorkCap) --r.options.maxdepth;
  while (r.options.maxsize > 1 && estimated_work(d, r.options) > kWorkCap) --r.options.maxsize;
  const Options& o = r.options;
  std::ostringstream text;
  text << "measure " << measure << " algotype " << o.algotype << " maxdepth " << o.maxdepth
       << " maxsize " << o.maxsize << " minnodesize " << o.minnodesize << " minh " << o.minh
       << " boundh " << o.boundh << "; "
       << d.nobs << " objects x " << d.npred << " predictors (" << s.ncategorical << " categorical of "
       << s.categories << ", " << s.values << " values";
  if (!s.mirrored) text << ", codes " << s.code_offset << " + " << s.code_step << " v";
  text
       << (s.duplicate_column ? ", duplicate column" : "") << (s.constant_column ? ", constant column" : "")
       << (s.mirrored ? ", mirrored" : "") << "), " << d.ndep << " response columns, " << kind;
  r.description = text.str();
  return r;
}

namespace {
// Draws one response; each call is independent, so ties between twins come from the caller copying
// values instead of calling again.
double family_response(std::mt19937& rng, Responses family) {
  std::uniform_real_distribution<double> spread(-2.0, 5.0), noise(-1e-6, 1e-6);
  switch (family) {
    case Responses::spread: return spread(rng);
    case Responses::whole_numbers: return uniform(rng, 0, 3);
    case Responses::halves: return uniform(rng, -4, 4) * (chance(rng, 0.2) ? 0.25 : 0.5);
    // 0.1 has no exact binary form, so equal sums reached in different orders can differ in their
    // last bits.
    case Responses::decimals: return 20.0 + 0.1 * uniform(rng, 0, 5);
    case Responses::offset_whole: return 1e6 + uniform(rng, 0, 3);
    default: return 1e8 + noise(rng);
  }
}
}  // namespace

// Takes values, offset and step from random_shape but redraws the sizes. The planted-tie flags
// must be redrawn after them, because they depend on the new object and predictor counts.
RandomRequest random_squares_request(std::mt19937& rng, Responses family) {
  RandomRequest r;
  Shape s = random_shape(rng);
  s.nobs = uniform(rng, 2, 60);
  s.npred = uniform(rng, 1, 4);
  s.ncategorical = 0;
  s.duplicate_column = s.npred >= 2 && chance(rng, 0.3);
  s.constant_column = chance(rng, 0.1);
  s.mirrored = s.nobs >= 4 && chance(rng, 0.25);
  Data& d = r.data;
  d.nobs = s.nobs;
  d.npred = s.npred;
  d.ndep = chance(rng, 0.3) ? 2 : 1;
  fill_predictors(rng, s, d);
  d.y.assign(static_cast<std::size_t>(d.nobs) * d.ndep, 0.0);
  for (int k = 0; k < d.ndep; ++k)
    for (int o = 0; o < d.nobs; ++o) {
      const int t = twin(s, d.nobs, o);
      double* y = d.y.data() + static_cast<std::size_t>(k) * d.nobs;
      y[o] = t >= 0 ? y[t] : family_response(rng, family);
    }
  // Draws a full option set and then narrows it. Clearing maxsize before the loop makes
  // estimated_work depend on depth alone; minnodesize, minh and boundh keep their drawn values.
  Options& o = r.options = random_options(rng, 0, d.nobs);
  const int kinds[] = {0, 1, 4, 5};
  o.algotype = kinds[uniform(rng, 0, 3)];
  o.maxsize = 0;
  o.maxdepth = uniform(rng, 1, 5);
  while (o.maxdepth > 1 && estimated_work(d, o) > 2e7) --o.maxdepth;
  std::ostringstream text;
  text << "algotype " << o.algotype << " maxdepth " << o.maxdepth << " minnodesize " << o.minnodesize
       << " minh " << o.minh << "; " << d.nobs << " objects x " << d.npred << " predictors ("
       << s.values << " values" << (s.duplicate_column ? ", duplicate column" : "")
       << (s.constant_column ? ", constant column" : "") << (s.mirrored ? ", mirrored" : "") << "), "
       << d.ndep << " response columns";
  r.description = text.str();
  return r;
}

namespace {
struct FactorShape {
  int categories, ordered, factors;
  bool gaps, never_left, twins;
};

// Category codes of one unordered column: 1..m with the top one always
// present (it sets the category count), some codes never drawn, some
// below 1; with twins, the second half repeats the first with code c
// moved to its twin m - c.
void fill_factor(std::mt19937& rng, const FactorShape& s, Data& d, int i) {
  const int m = s.categories;
  // Code m always goes in, so the list is never empty and the index range below is valid.
  std::vector<int> drawn;
  for (int c = 1; c <= m; ++c)
    if (!s.gaps || c == m || chance(rng, 0.6)) drawn.push_back(c);
  const int half = s.twins ? d.nobs / 2 : d.nobs;
  for (int o = 1; o <= half; ++o) {
    int v = drawn[uniform(rng, 0, static_cast<int>(drawn.size()) - 1)];
    if (s.never_left && chance(rng, 0.15)) v = chance(rng, 0.5) ? 0 : -3;
    d.xat(o, i) = v;
  }
  for (int o = half + 1; o <= d.nobs; ++o) {
    // Code m and codes below 1 stay put, as m - m would leave the range 1..m. With m = 6, code 2
    // becomes 4 and code 3 stays 3.
    const int v = static_cast<int>(d.xat(o - half, i));
    d.xat(o, i) = v >= 1 && v < m ? m - v : v;
  }
  // Comes last so that no later write can remove the top code.
  d.xat(1 + uniform(rng, 0, d.nobs - 1), i) = m;
}
}  // namespace

RandomRequest random_factor_request(std::mt19937& rng) { return random_factor_request_within(rng, FactorRange{}); }

// Draws the factor layout first, then the object count, which may depend on the number of
// categories, then columns, classes and options.
RandomRequest random_factor_request_within(std::mt19937& rng, const FactorRange& range) {
  RandomRequest r;
  FactorShape s;
  s.categories = chance(rng, 0.3) ? uniform(rng, range.few_categories[0], range.few_categories[1])
                                  : uniform(rng, range.categories[0], range.categories[1]);
  s.factors = chance(rng, 0.25) ? 2 : 1;
  s.ordered = uniform(rng, range.ordered[0], range.ordered[1]);
  s.gaps = chance(rng, 0.3);
  s.never_left = chance(rng, 0.2);
  s.twins = chance(rng, 0.25);
  Data& d = r.data;
  // Few objects per category: many subsets split a node alike.
  d.nobs = chance(rng, 0.5) ? uniform(rng, s.categories, 2 * s.categories + 4)
                            : uniform(rng, range.objects[0], range.objects[1]);
  // An even count gives every object exactly one twin, since the fills split at nobs / 2: 13
  // becomes 14.
  if (s.twins && d.nobs % 2) ++d.nobs;
  d.npred = s.factors + s.ordered;
  // The chance is drawn before whole_numbers is tested, so the setting does not change how many
  // draws this line uses. The choice of measure below works the same way.
  d.ndep = chance(rng, 0.15) && !range.whole_numbers ? 2 : 1;
  d.x.assign(static_cast<std::size_t>(d.nobs) * d.npred, 0.0);
  d.predtype.assign(d.npred, 0);
  // Factors first, last or between the ordered predictors.
  std::vector<int> types(d.npred, 0);
  for (int f = 0; f < s.factors; ++f) types[f] = 1;
  std::shuffle(types.begin(), types.end(), rng);
  const int values = chance(rng, 0.5) ? 3 : 20;
  for (int i = 1; i <= d.npred; ++i) {
    d.predtype[i - 1] = types[i - 1];
    if (types[i - 1] == 1) {
      fill_factor(rng, s, d, i);
      continue;
    }
    // Twins share their ordered values, and through classes_shape their classes, so only their
    // factor codes can differ.
    const int half = s.twins ? d.nobs / 2 : d.nobs;
    for (int o = 1; o <= d.nobs; ++o)
      d.xat(o, i) = o <= half ? uniform(rng, 1, values) : d.xat(o - half, i);
  }
  const int measure = chance(rng, 0.5) || range.whole_numbers ? 1 : 3;
  d.y.assign(static_cast<std::size_t>(d.nobs) * d.ndep, 0.0);
  // Filled by position, so it must follow the field order of Shape. fill_classes reads only the
  // last field, mirrored, which carries twins.
  const Shape classes_shape{d.nobs, d.npred, s.factors, values, s.categories, 0, 1, false, false,
                            s.twins};
  std::string kind;
  fill_classes(rng, classes_shape, measure, d, kind);
  Options& o = r.options;
  o.measurecode = measure;
  const int types_served[] = {0, 1, 4, 5};
  o.algotype = types_served[uniform(rng, 0, 3)];
  // An upper limit that the loop below may lower. With maxsize 0, 60 objects and two factors of 12
  // categories give 4096 splits: depth 3 is estimated at about 2e9, above the default cap, and
  // depth 2 at 245760.
  o.maxdepth = uniform(rng, range.depths[0], range.depths[1]);
  o.minnodesize = chance(rng, 0.75) ? 1 : uniform(rng, 2, std::max(d.nobs / 4, 2));
  const double minh[] = {0.0, 0.0, 0.0, 0.1};
  o.minh = minh[uniform(rng, 0, 3)];
  while (o.maxdepth > 1 && estimated_work(d, o) > range.work_cap) --o.maxdepth;
  std::ostringstream text;
  text << "measure " << measure << " algotype " << o.algotype << " maxdepth " << o.maxdepth
       << " minnodesize " << o.minnodesize << " minh " << o.minh << "; " << d.nobs << " objects, "
       << s.factors << " factors of " << s.categories << " categories" << (s.gaps ? ", gaps" : "")
       << (s.never_left ? ", codes below 1" : "") << (s.twins ? ", twins" : "") << ", " << s.ordered
       << " ordered of " << values << " values, " << d.ndep << " response columns, " << kind;
  r.description = text.str();
  return r;
}

// Needs npred of at least 2, because the step reads predictors 1 and 2; with exactly 2, the second
// is itself the copy of the first. All predictors are drawn before any noise, so they do not
// depend on offset or noise.
Data step_response(int nobs, int npred, int values, double offset, double noise, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = nobs;
  d.npred = npred;
  d.predtype.assign(npred, 0);
  std::uniform_int_distribution<int> value(1, values);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (int i = 0; i < (npred - 1) * nobs; ++i) d.x.push_back(value(rng));
  for (int o = 0; o < nobs; ++o) d.x.push_back(d.x[o]);
  for (int o = 1; o <= nobs; ++o) {
    // With values 6, predictor 1 adds 2 from value 4 up and predictor 2 adds 1 from value 3 up, so
    // the levels are offset plus 0, 1, 2 or 3.
    const double step = (2 * d.xat(o, 1) > values ? 2.0 : 0.0) + (3 * d.xat(o, 2) > values ? 1.0 : 0.0);
    d.y.push_back(offset + step + noise * normal(rng));
  }
  return d;
}

}  // namespace dulmet_test
