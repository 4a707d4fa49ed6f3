using System.Runtime.CompilerServices;
using Halvorn.QUARIX.NET.Runtime;
using static Halvorn.QUARIX.NET.Utility.Tests.LifetimeTests;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>Views over arrays that nothing else references, while another thread collects garbage and runs
/// finalizers: the view alone keeps the array alive, and the array is destroyed once it is closed.</summary>
public sealed class ViewLifetimeTests : Support.RuntimeTest
{
    // Not inlined, so that the array is referenced only by the utility returned, and that by nothing once the
    // view is open.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static SparseReadView<double> ReadViewOfUnreferencedArray()
        => new HVSparseMatrixUtil(QxArray.CreateSparse<double>(1000, 1000, DiagonalBand)).OpenRead<double>();

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static SparseEditView<double> EditViewOfUnreferencedArray()
        => new HVSparseMatrixUtil(QxArray.CreateSparse<double>(1000, 1000, DiagonalBand)).OpenEdit<double>();

    [Fact]
    public void Views_over_arrays_nothing_else_references_read_exactly_while_a_thread_collects()
    {
        int wrong = 0;
        WhileCollecting(() =>
        {
            for (int n = 0; n < 40; n++)
            {
                using (SparseReadView<double> view = ReadViewOfUnreferencedArray())
                {
                    System.GC.Collect();
                    System.GC.WaitForPendingFinalizers();
                    double walked = 0, spanned = 0;
                    foreach (StoredElement<double> e in view)
                        walked += e.Value;
                    foreach (double v in view.Values)
                        spanned += v;
                    if (walked != DiagonalBandSum || spanned != DiagonalBandSum)
                        wrong++;
                }
                using (SparseEditView<double> edit = EditViewOfUnreferencedArray())
                {
                    System.GC.Collect();
                    System.GC.WaitForPendingFinalizers();
                    edit.Add(1, 1, 1.0);
                    edit[500, 2] = 4.0; // an insertion, growing the buffers
                    double sum = 0;
                    foreach (StoredElement<double> e in edit)
                        sum += e.Value;
                    if (sum != DiagonalBandSum + 5.0)
                        wrong++;
                }
            }
        });
        CollectUnreferencedArrays();
        Assert.Equal(0, wrong);
    }
}
