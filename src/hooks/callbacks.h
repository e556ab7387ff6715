// Reporting and interaction hooks: the seam between the search and a
// host's reporting layer. The shipped hooks do nothing; a test build links
// a recording version of callbacks.cpp in their place.
#pragma once

extern "C" {
void echoinput(const int* ndep, const int* measurecode, const double* columnmaxima);
void setupcallbacks(const int* nobs);
void writeheap2allocation(const int* logunit, const int* status, const int* count);
void outputprogress(const int* i, const int* j);
int isinterrupted();
// Asked by the in-search abort every few thousand nodes: true stops the
// whole call at once (no result). Not one of the polls the searches make.
int isabortpending();
double getexternheterogeneity(const int* n, const int* list);
void outputalgorithmdetailsx(const int* logunit, const double* risks, const int* ntrees,
                             const int* depth, const int* ns, const int* nn, const int* nnl,
                             const int* nst, const int* nr);
void closecallbacks(const int* nobs);

// Present for a reporting layer; no hook layer acts on them, so every
// build has the same no-ops (idle_hooks.cpp).
void outputprogresss(const int* unit);
void outputprogressp(const int* unit);
void outputalgorithmdetails();
void writeinterruptwarning();
void writeheader();
void warning();
int getexternveryhomogeneous();
}
